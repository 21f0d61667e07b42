// The emulated box given arbitrary port accesses. The input:
//   byte 0     bits 0-1: the port the box hangs on (0: nothing attached,
//              1 to 3: LPT1 to LPT3); bits 2-4: bank 0's page size, bits
//              5-7: bank 1's (fuzz_page_size)
//   byte 1     a bit for each fault it switches on: pull, flip, flaky,
//              data-bit, address-bit, loopback-drop; bit 6: the port log
//              and the waveform are written (to /dev/null)
//   bytes 2-9  the faults' numbers: reads before the pull (2 bytes), the
//              flip rate in 1/8192, the flaky page, the data line and its
//              level, the address line and its level, the spoilt loopback
//              value, the seed
//   the rest   accesses, two bytes each: what (bit 7 set: a read; bits 0-2:
//              the port, see port_of) and the value written
// Whatever the accesses, the box counts and tells every violation, reads no
// byte outside its cartridge, and answers each read as its lines would.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "fuzz/check.h"
#include "fuzz/fuzz_cartridge.h"
#include "sim/box.h"
#include "sim/traces.h"

namespace {

constexpr std::size_t header_bytes = 10;
constexpr std::uint16_t lpt_base[3] = {0x378, 0x278, 0x3bc};

Faults faults_of(const std::uint8_t* d)
{
    Faults f;
    const std::uint8_t on = d[1];
    if (on & 0x01)
        f.pull_after = d[2] | d[3] << 8;
    if (on & 0x02)
        f.flip_below = std::uint64_t(d[4]) << 40;  // 2^53 is certain
    if (on & 0x04)
        f.flaky_page = d[5];
    if (on & 0x08) {
        f.data_bit = d[6] & 7;
        f.data_value = d[6] >> 3 & 1;
    }
    if (on & 0x10) {
        f.address_bit = (d[7] & 0x1f) % rom_address_bits;
        f.address_value = d[7] >> 7;
    }
    if (on & 0x20)
        f.loopback_drop = d[8];
    f.seed = d[9];
    f.any = (on & 0x3f) != 0;
    return f;
}

// The box's own three registers, the other ports' status registers, and
// any address at all.
std::uint16_t port_of(std::uint8_t what, std::uint8_t value, std::uint16_t base)
{
    switch (what & 7) {
    case 0: return base;
    case 1: return std::uint16_t(base + 1);
    case 2: return std::uint16_t(base + 2);
    case 3: return 0x379;
    case 4: return 0x279;
    case 5: return 0x3bd;
    case 6: return 0x378;
    default: return std::uint16_t(value << 8 | what);
    }
}

bool is_status_port(std::uint16_t port)
{
    for (std::uint16_t b : lpt_base)
        if (port == b + 1)
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < header_bytes)
        return -1;
    const int lpt = data[0] & 3;
    Cartridge cart;
    cart.rom[0] = fuzz_bank(0, data[0] >> 2);
    cart.rom[1] = fuzz_bank(1, data[0] >> 5);
    BoxSetup setup;
    setup.lpt = lpt ? lpt : 1;
    setup.attached = lpt != 0;
    setup.exit_on_violation = 0;
    setup.faults = faults_of(data);
    Box box(std::move(cart), setup);
    Traces traces;
    if (data[1] & 0x40) {
        fuzz_check(traces.log.open("/dev/null") && traces.vcd.open("/dev/null", box), "the traces open");
        connect_traces(box, traces);
    }

    for (int n = -1; n <= 5; ++n) {
        const std::uint16_t b = box.lpt_base(n);
        fuzz_check(n >= 1 && n <= 3 ? b == lpt_base[n - 1] : b == 0, "the printer-port table holds LPT1 to LPT3");
    }

    const std::uint16_t base = lpt_base[setup.lpt - 1];
    const char told[] = "pexaro-sim: protocol violation at port access ";
    unsigned long accesses = 0;
    int violations = 0;
    for (std::size_t i = header_bytes; i + 1 < size; i += 2) {
        const std::uint8_t what = data[i], value = data[i + 1];
        const std::uint16_t port = port_of(what, value, base);
        if (what & 0x80) {
            const std::uint8_t r = box.read(port);
            if (lpt && port == base + 1)
                fuzz_check((r & 0x7f) == 0x5f, "the box's status lines read 0x5f beside bit 7");
            else if (is_status_port(port))
                fuzz_check(r == 0x7f, "a status register with nothing on it reads 0x7f");
            else
                fuzz_check(r == 0xff, "a port with no register reads 0xff");
        } else {
            box.write(port, value);
        }
        fuzz_check(box.accesses() == ++accesses, "the box counts every access");
        fuzz_check(box.violations() >= violations, "violations are never uncounted");
        violations = box.violations();
        fuzz_check(violations == 0 ? box.violation()[0] == '\0'
                                   : std::strncmp(box.violation(), told, sizeof told - 1) == 0,
                   "the first violation is told");
    }
    return 0;
}
