#include "link/fast_cycle.h"

#include "link/printer_port.h"
#include "link/shift_link.h"

namespace {

constexpr int wait_writes = 4;  // after a control load, before the read strobe
constexpr int bits = 8;

// The data register as the cycle drives it: every rising clock has its data
// bit set one write earlier, every strobe stands between idle writes, and a
// bit of the byte being brought out is sampled once the clock has fallen
// after the edge that moved it.
struct Stream {
    std::uint8_t last = idle;      // the data register's value
    int since_control = 0;         // writes since the control strobe fell
    int owed = 0;                  // bits of the byte in chain byte 4 still to sample

    void put(std::uint8_t v)
    {
        const bool fell = (last & shift_clock) && !(v & shift_clock);
        write_data(v);
        last = v;
        ++since_control;
        if (fell && owed > 0) {
            read_status();
            --owed;
        }
    }
    void shift(int bit)
    {
        const std::uint8_t d = bit ? serial_data : 0;
        if (last != (idle | d))
            put(idle | d);
        put(idle | shift_clock | d);
    }
    void settle()
    {
        if (last != idle)
            put(idle);
    }
    // Bits high down to low of value, the most significant first.
    void shift_bits(std::uint8_t value, int high, int low)
    {
        for (int b = high; b >= low && b >= 0; --b)
            shift((value >> b) & 1);
    }
    void strobe_control(std::uint8_t value)
    {
        settle();
        put(idle | control_strobe);
        put(idle);
        since_control = 0;
        control_latch = value;
    }
    // The k bits that load value, the read strobe after the first `before`
    // of them (the wait after the last load), then the load: the chain must
    // keep those first bits across the strobe.
    void read_then_load(std::uint8_t value, int k, int before)
    {
        shift_bits(value, k - 1, k - before);
        strobe_read();
        shift_bits(value, k - before - 1, 0);
        strobe_control(value);
    }
    // Clocks out what is left of the last byte.
    void finish()
    {
        while (owed > 0) {
            shift(0);
            settle();
        }
    }
    // The selected bank's byte at the counter into chain byte 4; its top bit
    // is on the serial input at once.
    void strobe_read()
    {
        settle();
        while (since_control < wait_writes)
            put(idle);
        put(idle | read_strobe);
        put(idle | read_strobe);
        put(idle);
        read_status();
        owed = bits - 1;
    }
};

// The fewest shifts after which chain byte 1, holding from, can hold to:
// from's bits still in it must be to's high bits, and to's low bits follow.
int shifts_between(std::uint8_t from, std::uint8_t to)
{
    int k = 1;
    while (k < bits && std::uint8_t(from << k) != std::uint8_t(to & (0xff << k)))
        ++k;
    return k;
}

// The page latch loaded, the counter cleared, and the control latch loaded
// with first, the bank (or banks) then read with the counter at 0.
void start_page(std::uint8_t page, std::uint8_t first)
{
    pexaro_write_page(page);
    pexaro_write_control(control_latch | counter_clear);
    pexaro_write_control(first);
}

}  // namespace

void fast_cycle_page(std::uint16_t bank, std::uint8_t page, std::uint16_t count)
{
    const std::uint8_t rest = control_latch;
    const std::uint8_t select = bank == 0 ? bank0_select : bank1_select;
    // Bank selected with the counter clock low, and with it high: loading the
    // second after the first steps the counter.
    const std::uint8_t low = std::uint8_t(rest & ~select & ~counter_clock);
    const std::uint8_t high = std::uint8_t(low | counter_clock);

    start_page(page, low);
    const int up = shifts_between(low, high);
    const int down = shifts_between(high, low);
    Stream s;
    for (std::uint16_t i = 0; i < count; ++i) {
        s.read_then_load(high, up, 2);
        s.shift_bits(low, down - 1, 0);
        s.strobe_control(low);
    }
    s.finish();
    pexaro_write_control(rest);
}

void fast_cycle_pair_page(std::uint8_t page, std::uint16_t count)
{
    const std::uint8_t rest = control_latch;
    // Bank 0 selected with the counter clock high, bank 1 selected with it
    // low: each counter value is read from both banks, and loading the first
    // after the second steps the counter.
    const std::uint8_t zero_high = std::uint8_t(rest & ~bank0_select);
    const std::uint8_t one_low = std::uint8_t(rest & ~bank1_select & ~counter_clock);

    start_page(page, zero_high);
    const int up = shifts_between(one_low, zero_high);
    Stream s;
    for (std::uint16_t i = 0; i < count; ++i) {
        // All eight bits towards one_low, though fewer would load it: a byte
        // needs seven clock edges before the next read strobe. Three go in
        // before bank 0's strobe and two before bank 1's, so that each byte
        // has its seven.
        s.read_then_load(one_low, bits, 3);
        s.read_then_load(zero_high, up, 2);
    }
    s.finish();
    pexaro_write_control(rest);
}
