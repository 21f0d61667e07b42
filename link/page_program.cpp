#include "link/page_program.h"

#include "core/settings.h"
#include "link/cart_cycles.h"
#include "link/fast_cycle.h"
#include "link/printer_port.h"
#include "link/shift_link.h"
#include "platform/platform.h"

namespace {

// The faithful cycle's cost bounds both: a count of bytes and the page set-up.
constexpr std::size_t faithful_byte_accesses = 116;
constexpr std::size_t page_setup_accesses = 128;
constexpr std::size_t program_max = page_setup_accesses + faithful_byte_accesses * page_program_max_count;
constexpr int bits = 8;

PortOp program[program_max];
std::uint8_t readings[bits * page_program_max_count];

// What the program holds, so that the next page of the same bank and count
// only needs its page load again.
struct Built {
    int valid = 0;
    Cycle cycle = Cycle::faithful;
    std::uint16_t bank = 0, count = 0;
    std::uint8_t latch = 0;
    std::size_t length = 0;
} built;

// Records the cycle's accesses for the page into program; its length, or 0
// when it would not fit. The host's latch copy moves as the recorded loads
// say, and ends where it began.
std::size_t build(Cycle cycle, std::uint16_t bank, std::uint8_t page, std::uint16_t count)
{
    if (count > page_program_max_count)
        return 0;
    const bool again = built.valid && built.cycle == cycle && built.bank == bank && built.count == count &&
                       built.latch == control_latch;
    ProgramRecorder rec{program, 0, program_max};
    // Nothing has happened on the port yet: there is nothing to trace.
    const int debug = debug_mode;
    debug_mode = 0;
    recorder = &rec;
    if (again)
        pexaro_write_page(page);  // both cycles begin with it, and its length is fixed
    else if (cycle == Cycle::fast)
        fast_cycle_page(bank, page, count);
    else
        cart_read_page(bank, page, count, readings);  // dummies: the readings decode the bytes
    recorder = nullptr;
    debug_mode = debug;
    if (again)
        return built.length;
    built = Built{rec.count <= rec.capacity, cycle, bank, count, control_latch, rec.count};
    return built.valid ? rec.count : 0;
}

}  // namespace

int read_page_program(Cycle cycle, std::uint16_t bank, std::uint8_t page, std::uint16_t count,
                      std::uint8_t* buffer)
{
    const std::size_t n = build(cycle, bank, page, count);
    if (n == 0)
        return 0;
    if (!port_run(data_port, status_port, program, n, readings))
        return 0;
    // Eight read slots a byte, most significant bit first; a 0 on the serial
    // input is a 1 bit.
    for (std::uint16_t i = 0; i < count; ++i) {
        std::uint8_t v = 0;
        for (int b = 0; b < bits; ++b)
            if ((readings[i * bits + b] & serial_input) == 0)
                v |= std::uint8_t(0x80 >> b);
        buffer[i] = v;
    }
    return 1;
}

std::size_t page_program_accesses(Cycle cycle, std::uint16_t bank, std::uint16_t count)
{
    const std::uint8_t latch = control_latch;
    const std::size_t n = build(cycle, bank, 0, count);
    control_latch = latch;
    return n;
}

int read_page_faithful(std::uint16_t bank, std::uint8_t page, std::uint16_t count, std::uint8_t* buffer)
{
    return read_page_program(Cycle::faithful, bank, page, count, buffer);
}
