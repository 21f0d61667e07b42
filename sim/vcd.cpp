/*
 * Writes the box's signals to a Value Change Dump. Opening writes the header, a declaration for
 * each row of the signal table and the full starting state; each sample then writes just the
 * signals that differ from the values last written. The row order ties these together: state_of
 * fills the same indexes, and a signal's letter in the file comes from its index, so a row cannot
 * move without its index in state_of.
 */
#include "sim/vcd.h"

#include <cstdio>
#include <cstring>

#include "sim/box.h"

namespace {

struct Signal {
    const char* name;
    int width;
};

// The data register's bits 0 to 7 first, in bit order.
constexpr Signal signals[] = {
    {"control_strobe", 1}, {"serial_data", 1}, {"shift_clock", 1}, {"write_data_strobe", 1},
    {"write_pulse", 1},    {"read_strobe", 1}, {"page_strobe", 1}, {"data_bit7", 1},
    {"serial_in", 1},      {"chain", 32},      {"control_latch", 8}, {"page_latch", 8},
    {"write_latch", 8},    {"counter", 32},
};
static_assert(sizeof signals / sizeof signals[0] == Vcd::signal_count,
              "one row of the table for each signal the dump keeps");
constexpr int data_lines = 8;

void state_of(const Box& box, std::uint32_t* v)
{
    for (int bit = 0; bit < data_lines; ++bit)
        v[bit] = box.data_register() >> bit & 1u;
    v[8] = std::uint32_t(box.serial_in());
    v[9] = box.chain();
    v[10] = box.control();
    v[11] = box.page();
    v[12] = box.write_latch();
    v[13] = box.counter();
}

// Signal i is known in the file by the letter 'a' + i.

}  // namespace

void Vcd::change(int signal, std::uint32_t value)
{
    char line[48];
    const char id = char('a' + signal);
    int n = 0;
    if (signals[signal].width == 1) {
        line[n++] = char('0' + (value & 1));
    } else {
        line[n++] = 'b';
        int top = signals[signal].width - 1;
        // Leading zeros are dropped but one digit always stays: 5 in control_latch, signal 10,
        // becomes "b101 k", and 0 becomes "b0 k". The longest line, 32 digits with 'b', blank,
        // letter and newline, takes 36 of the 48 bytes.
        while (top > 0 && !(value >> top & 1))
            --top;
        for (int bit = top; bit >= 0; --bit)
            line[n++] = char('0' + (value >> bit & 1));
        line[n++] = ' ';
    }
    line[n++] = id;
    line[n++] = '\n';
    out.put(line, std::size_t(n));
    last_[signal] = value;
}

int Vcd::open(const char* path, const Box& box)
{
    if (!out.open(path))
        return 0;
    char line[96];
    const char head[] =
        "$version pexaro-sim $end\n"
        "$comment one time step per port access $end\n"
        "$timescale 1 us $end\n"
        "$scope module box $end\n";
    out.put(head, sizeof head - 1);
    for (int i = 0; i < signal_count; ++i) {
        const int w = signals[i].width;
        int n = w == 1 ? std::snprintf(line, sizeof line, "$var wire 1 %c %s $end\n", 'a' + i, signals[i].name)
                       : std::snprintf(line, sizeof line, "$var reg %d %c %s [%d:0] $end\n", w, 'a' + i,
                                       signals[i].name, w - 1);
        out.put(line, std::size_t(n));
    }
    const char defs[] = "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n";
    out.put(defs, sizeof defs - 1);
    std::uint32_t v[signal_count];
    state_of(box, v);
    // Written without comparing, which also fills last_ for the first sample.
    for (int i = 0; i < signal_count; ++i)
        change(i, v[i]);
    out.put("$end\n", 5);
    return 1;
}

void Vcd::sample(unsigned long time, const Box& box)
{
    std::uint32_t v[signal_count];
    state_of(box, v);
    int stamped = 0;
    for (int i = 0; i < signal_count; ++i) {
        if (v[i] == last_[i])
            continue;
        // The time stamp waits for the first difference, so an access that changes no signal adds
        // nothing to the file.
        if (!stamped) {
            char t[24];
            const int n = std::snprintf(t, sizeof t, "#%lu\n", time);
            out.put(t, std::size_t(n));
            stamped = 1;
        }
        change(i, v[i]);
    }
}
