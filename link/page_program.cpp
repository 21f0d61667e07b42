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
constexpr std::size_t bits = 8;

// The bank of a program that reads both.
constexpr std::uint16_t both_banks = 0xffff;

PortOp program[program_max];
std::uint8_t readings[2 * bits * page_program_max_count];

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
    const std::uint8_t start = control_latch;
    const bool again = built.valid && built.cycle == cycle && built.bank == bank && built.count == count &&
                       built.latch == start;
    ProgramRecorder rec{program, 0, program_max};
    // Nothing has happened on the port yet: there is nothing to trace.
    const int debug = debug_mode;
    debug_mode = 0;
    recorder = &rec;
    if (again)
        pexaro_write_page(page);  // every cycle begins with it, and its length is fixed
    else if (bank == both_banks)
        fast_cycle_pair_page(page, count);
    else if (cycle == Cycle::fast)
        fast_cycle_page(bank, page, count);
    else
        cart_read_page(bank, page, count, readings);  // dummies: the readings decode the bytes
    recorder = nullptr;
    debug_mode = debug;
    if (again)
        return built.length;
    built = Built{rec.count <= rec.capacity, cycle, bank, count, start, rec.count};
    return built.valid ? rec.count : 0;
}

// Eight read slots, most significant bit first; a 0 on the serial input is
// a 1 bit.
std::uint8_t decode(const std::uint8_t* slots)
{
    std::uint8_t v = 0;
    for (std::size_t b = 0; b < bits; ++b)
        if ((slots[b] & serial_input) == 0)
            v |= std::uint8_t(0x80 >> b);
    return v;
}

// Builds and runs the program: 1, or 0 when it could not be built or the
// port failed.
int run(Cycle cycle, std::uint16_t bank, std::uint8_t page, std::uint16_t count)
{
    const std::size_t n = build(cycle, bank, page, count);
    return n != 0 && port_run(data_port, status_port, program, n, readings);
}

}  // namespace

int read_page_program(Cycle cycle, std::uint16_t bank, std::uint8_t page, std::uint16_t count,
                      std::uint8_t* buffer)
{
    if (!run(cycle, bank, page, count))
        return 0;
    for (std::size_t i = 0; i < count; ++i)
        buffer[i] = decode(readings + i * bits);
    return 1;
}

int read_page_pair_program(std::uint8_t page, std::uint16_t count, std::uint8_t* bank0, std::uint8_t* bank1)
{
    if (!run(Cycle::fast, both_banks, page, count))
        return 0;
    // Bank 0's byte, then bank 1's, for each counter value.
    for (std::size_t i = 0; i < count; ++i) {
        bank0[i] = decode(readings + 2 * i * bits);
        bank1[i] = decode(readings + (2 * i + 1) * bits);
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

std::size_t page_pair_program_accesses(std::uint16_t count)
{
    return page_program_accesses(Cycle::fast, both_banks, count);
}
