#include "link/page_program.h"

#include "core/settings.h"
#include "link/cart_cycles.h"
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

// Records the cycle's accesses for the page into program; its length, or 0
// when it would not fit. The host's latch copy moves as the recorded loads
// say, and ends where it began.
std::size_t build(Cycle cycle, std::uint16_t bank, std::uint8_t page, std::uint16_t count)
{
    if (count > page_program_max_count)
        return 0;
    ProgramRecorder rec{program, 0, program_max};
    // Nothing has happened on the port yet: there is nothing to trace.
    const int debug = debug_mode;
    debug_mode = 0;
    recorder = &rec;
    // The fast cycle falls back to the faithful one for now. The recorded
    // bytes are dummies: the readings decode the real ones later.
    (void)cycle;
    cart_read_page(bank, page, count, readings);
    recorder = nullptr;
    debug_mode = debug;
    return rec.count <= rec.capacity ? rec.count : 0;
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
