/*
 * Turns one fault text into settings in a Faults. parse_fault splits the text at the first equals
 * sign, picks the branch by name and has number or stuck_line check the value's range, except for
 * the flip rate, which it parses itself. A branch that refuses its value sets wants and stores
 * nothing, so a failed call leaves the settings as they were. Successful calls add up in the same
 * Faults, and repeating a name replaces its earlier value.
 */
#include "sim/faults.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr long max_rom_offset = 4095;  // in the largest page

const char fault_list[] =
    "loopback-drop=V, flip=RATE, pull=N, flaky=P, drift=P:O, data-bit=B:V, address-bit=A:V, strobe-clears-chain "
    "or step-while-selected";

// A whole number from lo to hi, decimal or 0x hexadecimal, ending at stop.
int number(const char* s, long lo, long hi, char stop, long& out, const char** end)
{
    if (!*s || *s == '-' || *s == '+' || *s == ' ')
        return 0;
    char* e = nullptr;
    errno = 0;
    const long v = std::strtol(s, &e, 0);
    // The stop character must follow the digits directly, so trailing text is refused; errno,
    // cleared above, reveals a value too large for long.
    if (errno || e == s || *e != stop || v < lo || v > hi)
        return 0;
    out = v;
    *end = e;
    return 1;
}

// "B:V": a line number from 0 to hi and the level 0 or 1 it is stuck at.
int stuck_line(const char* s, long hi, int& line, int& level)
{
    long b = 0, v = 0;
    const char* e = nullptr;
    // For \"3:1\" the first call leaves e on the colon, so e + 1 is the level. If it fails, e is
    // still null and the second call is skipped.
    if (!number(s, 0, hi, ':', b, &e) || !number(e + 1, 0, 1, '\0', v, &e))
        return 0;
    line = int(b);
    level = int(v);
    return 1;
}

}  // namespace

int parse_fault(const char* text, Faults& f, char* err, unsigned err_size)
{
    const char* eq = std::strchr(text, '=');
    const std::size_t name_len = eq ? std::size_t(eq - text) : std::strlen(text);
    // Comparing lengths first keeps a mere prefix such as \"fl\" from matching \"flip\".
    auto is = [&](const char* name) { return std::strlen(name) == name_len && std::strncmp(text, name, name_len) == 0; };
    const char* value = eq ? eq + 1 : "";
    const char* e = nullptr;
    long n = 0;
    const char* wants = nullptr;

    if (is("loopback-drop")) {
        if (number(value, 0, 255, '\0', n, &e))
            f.loopback_drop = int(n);
        else
            wants = "V is a byte value, 0 to 255";
    } else if (is("flip")) {
        char* end = nullptr;
        const double rate = *value ? std::strtod(value, &end) : -1;
        // Scaled to the box's 53-bit draws: 0.5 becomes 2^52, and 1 becomes 2^53, above every
        // draw, so each read flips. An empty value leaves end null and is refused.
        if (end && *end == '\0' && rate >= 0 && rate <= 1)
            f.flip_below = std::uint64_t(rate * double(1ull << 53));
        else
            wants = "RATE is a probability, 0 to 1";
    } else if (is("pull")) {
        // The box counts a read before comparing, so 0 spoils the very first and 2 lets two
        // through.
        if (number(value, 0, 0x7fffffffL, '\0', n, &e))
            f.pull_after = n;
        else
            wants = "N is a count of cartridge byte reads, 0 or more";
    } else if (is("flaky")) {
        if (number(value, 0, 255, '\0', n, &e))
            f.flaky_page = int(n);
        else
            wants = "P is a page, 0 to 255";
    } else if (is("drift")) {
        long p = 0, o = 0;
        if (number(value, 0, 255, ':', p, &e) && number(e + 1, 0, max_rom_offset, '\0', o, &e)) {
            f.drift_page = int(p);
            f.drift_offset = int(o);
        } else {
            wants = "P:O is a page, 0 to 255, and an offset in it, 0 to 4095";
        }
    } else if (is("data-bit")) {
        if (!stuck_line(value, 7, f.data_bit, f.data_value))
            wants = "B:V is a data line, 0 to 7, and the level 0 or 1 it reads";
    } else if (is("address-bit")) {
        if (!stuck_line(value, rom_address_bits - 1, f.address_bit, f.address_value))
            wants = "A:V is an address line, 0 to 19, and the level 0 or 1 it is stuck at";
    } else if (is("strobe-clears-chain") && !eq) {
        f.strobe_clears_chain = 1;
    } else if (is("step-while-selected") && !eq) {
        f.no_step_while_selected = 1;
    } else {
        std::snprintf(err, err_size, "unknown fault '%s': the faults are %s", text, fault_list);
        return 0;
    }
    if (wants) {
        std::snprintf(err, err_size, "bad fault '%s': %s", text, wants);
        return 0;
    }
    // While this is 0 the box bypasses faulty_byte, and a setting such as data_bit would have no
    // effect.
    f.any = 1;
    return 1;
}
