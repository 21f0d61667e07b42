#include "sim/box.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The box's side of the printer port, as it is wired. The data lines D0 to
// D7 (connector pins 2 to 9):
constexpr std::uint8_t d0_control_strobe = 1 << 0;  // pin 2: the control latch is open while high
constexpr std::uint8_t d1_serial_data = 1 << 1;     // pin 3: into the chain's first stage
constexpr std::uint8_t d2_shift_clock = 1 << 2;     // pin 4: the chain moves on the rising edge
constexpr std::uint8_t d3_write_strobe = 1 << 3;    // pin 5: the write latch is open while high
// D4 (pin 6), the write pulse, reaches nothing a ROM answers.
constexpr std::uint8_t d5_read_strobe = 1 << 5;     // pin 7: high for two writes, loads chain byte 4
constexpr std::uint8_t d6_page_strobe = 1 << 6;     // pin 8: the page latch is open while high
constexpr std::uint8_t d7_high = 1 << 7;            // pin 9: high in every write the box takes
// Busy (pin 11), status bit 7, which the port shows inverted: driven by the
// chain's last stage.
constexpr std::uint8_t busy_line = 1 << 7;
// The control latch's outputs Q0 to Q7 that go anywhere:
constexpr std::uint8_t q0_bank0_select = 1 << 0;   // bank 0's ROM selected while low
constexpr std::uint8_t q1_bank1_select = 1 << 1;   // bank 1's ROM selected while low
constexpr std::uint8_t q6_counter_clock = 1 << 6;  // U5 counts on its rising edge
constexpr std::uint8_t q7_counter_clear = 1 << 7;  // U5 held at 0 while high

constexpr std::uint8_t strobes = d0_control_strobe | d6_page_strobe | d3_write_strobe | d5_read_strobe;
constexpr std::uint32_t no_port = 0x10000;  // matches no 16-bit address
constexpr std::uint8_t status_lines = 0x5f;  // status bits 0-6 with the box attached
constexpr std::uint8_t status_nothing = 0x7f;  // a port with nothing on it
constexpr std::uint8_t no_register = 0xff;
constexpr std::uint16_t lpt_table[4] = {0x378, 0x278, 0x3bc, 0};
constexpr int idle_writes = 4;  // writes between the bank select and the read strobe
constexpr int read_strobe_writes = 2;

constexpr std::uint8_t unused_control = 0x38;  // Q3 to Q5

const char* strobe_name(std::uint8_t lines)
{
    if (lines & d0_control_strobe)
        return "control";
    if (lines & d6_page_strobe)
        return "page";
    if (lines & d3_write_strobe)
        return "write-data";
    return "read";
}

// The only values a host ever writes: D7 alone high (idle), or one line beside it
// (serial data with the shift clock is the one pair).
struct ValueTable {
    std::uint8_t ok[256] = {};
    constexpr ValueTable()
    {
        const std::uint8_t v[] = {0x80, 0x81, 0x82, 0x84, 0x86, 0x88, 0x90, 0xa0, 0xc0};
        for (std::uint8_t x : v)
            ok[x] = 1;
    }
};
constexpr ValueTable allowed;

}  // namespace

Box::Box(Cartridge cart, const BoxSetup& setup)
    : cart_(std::move(cart)), faults_(setup.faults), rng_{setup.faults.seed},
      data_port_(no_port), status_port_(no_port), exit_on_violation_(setup.exit_on_violation)
{
    if (setup.attached && setup.lpt >= 1 && setup.lpt <= 3) {
        data_port_ = lpt_table[setup.lpt - 1];
        status_port_ = data_port_ + 1;
    }
}

void Box::set_tap(BoxTap tap, void* context)
{
    tap_ = tap;
    tap_context_ = context;
    after_ = tap != nullptr;
}

void Box::set_exit_hook(BoxExitHook hook, void* context)
{
    exit_hook_ = hook;
    exit_context_ = context;
}

std::uint16_t Box::lpt_base(int n)
{
    return n >= 1 && n <= 4 ? lpt_table[n - 1] : 0;
}

void Box::write(std::uint16_t port, std::uint8_t value)
{
    ++accesses_;
    if (port == data_port_)
        take(value);
    if (__builtin_expect(after_, 0))
        after_access('W', port, value);
}

std::uint8_t Box::read(std::uint16_t port)
{
    ++accesses_;
    const std::uint8_t r = port == status_port_ ? status() : other_port(port);
    if (__builtin_expect(after_, 0))
        after_access('R', port, r);
    return r;
}

void Box::after_access(char kind, std::uint16_t port, std::uint8_t value)
{
    if (tap_)
        tap_(tap_context_, *this, kind, port, value);
    if (pending_)
        raise();
}

// Writes of the idle value and of the shift's four values take this path
// alone; the strobes are rare.
inline void Box::take(std::uint8_t v)
{
    if (!allowed.ok[v])
        bad_value(v);
    const std::uint8_t prev = data_;
    data_ = v;
    if (v & ~prev & d2_shift_clock) {
        // The chain takes serial data on the edge: it must stand a write before.
        if ((v ^ prev) & d1_serial_data)
            violate("shift clock rose with serial data changed in the same write (set it one write before)");
        chain_ = chain_ << 1 | std::uint32_t((v & d1_serial_data) >> 1);
        if (faults_.any)
            shifted_with_faults();
    }
    if ((v | prev) & strobes)
        strobe_lines(v, prev);
    else
        since_control_ += since_control_ < idle_writes;
}

void Box::strobe_lines(std::uint8_t v, std::uint8_t prev)
{
    // A strobe rises from the idle value and falls to it: a level changed in
    // the same write, a clock edge above all, would race its latch.
    if (v & ~prev & strobes && prev != d7_high)
        violate("%s strobe raised from %02x (must be from 80)", strobe_name(v & ~prev), prev);
    else if (prev & ~v & strobes && v != d7_high)
        violate("%s strobe dropped to %02x (must be to 80)", strobe_name(prev & ~v), v);
    // Transparent latches: each takes its chain byte for as long as its strobe is high.
    if (v & d0_control_strobe)
        load_control(std::uint8_t(chain_));
    if (v & d6_page_strobe)
        page_ = std::uint8_t(chain_ >> 8);
    if (v & d3_write_strobe)
        write_latch_ = std::uint8_t(chain_ >> 16);
    if (v & d5_read_strobe) {
        if (!(prev & d5_read_strobe))
            read_strobe_rises();
        ++strobe_writes_;
    } else if (prev & d5_read_strobe) {
        read_strobe_falls();
    }
    if (prev & ~v & d0_control_strobe)
        since_control_ = 0;
    else
        since_control_ += since_control_ < idle_writes;
}

void Box::load_control(std::uint8_t v)
{
    const std::uint8_t old = control_;
    // Bits 3 to 5 reach nothing a host may change: they keep the value of the
    // first load (at power-on the latch reads 0xFF, before any load).
    if (loaded_ && (v ^ old) & unused_control)
        violate("control latch bits 3 to 5 changed (%02x after %02x)", v, old);
    loaded_ = 1;
    control_ = v;
    if (v & q7_counter_clear) {
        if (!(old & q7_counter_clear) && faults_.any) {
            // A counter clear starts a read of the latched page: the flaky
            // page draws the one byte of this read that it spoils.
            flaky_offset_ = -1;
            if (faults_.flaky_page == page_) {
                flaky_offset_ = int(rng_.next() & 0xff);
                flaky_xor_ = std::uint8_t(1 + rng_.next() % 255);
            }
        }
        counter_ = 0;
    } else if (v & ~old & q6_counter_clock) {
        const int selected = (~v | ~old) & (q0_bank0_select | q1_bank1_select);
        if (!(faults_.no_step_while_selected && selected))
            ++counter_;
    }
}

void Box::read_strobe_rises()
{
    strobe_writes_ = 0;
    strobe_ok_ = 0;
    const int sel = ~control_ & (q0_bank0_select | q1_bank1_select);
    if (sel == 0)
        violate("read strobe with no bank selected (control latch %02x)", control_);
    else if (sel == (q0_bank0_select | q1_bank1_select))
        violate("read strobe with both banks selected (control latch %02x)", control_);
    else if (since_control_ < idle_writes)
        violate("read strobe %u write%s after the control load (must be at least %d)",
                unsigned(since_control_), since_control_ == 1 ? "" : "s", idle_writes);
    else
        strobe_ok_ = 1;
}

void Box::read_strobe_falls()
{
    if (strobe_writes_ != read_strobe_writes) {
        violate("read strobe held for %d write%s (must be %d)", strobe_writes_,
                strobe_writes_ == 1 ? "" : "s", read_strobe_writes);
        return;
    }
    if (!strobe_ok_)
        return;
    const std::uint32_t rest = faults_.strobe_clears_chain ? 0 : chain_ & 0x00ffffff;
    chain_ = rest | std::uint32_t(selected_byte()) << 24;
    since_load_ = 0;
}

std::uint8_t Box::selected_byte()
{
    const int bank = control_ & q0_bank0_select ? 1 : 0;
    if (faults_.any)
        return faulty_byte(bank);
    return cartridge_byte(cart_, bank, page_, counter_);
}

std::uint8_t Box::faulty_byte(int bank)
{
    ++strobes_;
    const std::vector<std::uint8_t>& rom = cart_.rom[bank];
    if ((faults_.pull_after >= 0 && strobes_ > faults_.pull_after) || rom.empty())
        return 0xff;
    std::uint32_t address = rom_address(rom_page_size(rom), page_, counter_);
    // A line above the bank's own address lines does not reach its ROM.
    if (faults_.address_bit >= 0 && (std::size_t(1) << faults_.address_bit) < rom.size())
        address = force_bit(address, faults_.address_bit, faults_.address_value);
    std::uint8_t b = rom[address];
    if (faults_.data_bit >= 0)
        b = std::uint8_t(force_bit(b, faults_.data_bit, faults_.data_value));
    if (flaky_offset_ >= 0 && page_ == faults_.flaky_page && counter_ == std::uint32_t(flaky_offset_))
        b ^= flaky_xor_;
    if (page_ == faults_.drift_page && counter_ == std::uint32_t(faults_.drift_offset))
        b ^= drift_reads_++;
    return b;
}

void Box::shifted_with_faults()
{
    ++edges_;
    since_load_ += since_load_ < 8;
    // A byte that came down the chain, standing whole in chain byte 4.
    if (faults_.loopback_drop >= 0 && (edges_ & 7) == 0 && since_load_ == 8 &&
        int(chain_ >> 24) == faults_.loopback_drop)
        chain_ ^= 0x01000000;
}

inline std::uint8_t Box::status()
{
    // Busy, shown inverted by the port, carries the last stage.
    std::uint8_t s = std::uint8_t(status_lines | (~chain_ >> 24 & busy_line));
    if (faults_.flip_below && (rng_.next() >> 11) < faults_.flip_below)
        s ^= busy_line;
    return s;
}

std::uint8_t Box::other_port(std::uint16_t port) const
{
    for (std::uint16_t base : lpt_table)
        if (base && port == base + 1)
            return status_nothing;
    return no_register;
}

void Box::bad_value(std::uint8_t v)
{
    if (!(v & d7_high))
        violate("write of %02x with bit 7 clear", v);
    else
        violate("write of %02x, which is none of 80 81 82 84 86 88 90 a0 c0", v);
}

void Box::violate(const char* fmt, ...)
{
    if (pending_)
        return;  // the first of an access's faults is the one told
    pending_ = 1;
    after_ = 1;
    int n = std::snprintf(message_, sizeof message_, "pexaro-sim: protocol violation at port access %lu: ",
                          accesses_);
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(message_ + n, sizeof message_ - std::size_t(n), fmt, ap);
    va_end(ap);
}

void Box::raise()
{
    pending_ = 0;
    after_ = tap_ != nullptr;
    ++violations_;
    if (!exit_on_violation_) {
        if (violations_ == 1)
            std::memcpy(first_violation_, message_, sizeof message_);
        return;
    }
    // The box is a device, built also where the tool's console is not linked:
    // it keeps the console's order by hand.
    std::fflush(stdout);
    if (exit_hook_)
        exit_hook_(exit_context_);
    std::fprintf(stderr, "%s\n", message_);
    std::exit(3);
}
