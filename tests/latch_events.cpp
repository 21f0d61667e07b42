/*
 * Replays data-register writes through a small model of the box's shift chain and latches.
 * logged_writes picks the values written to one port out of a log's text, and latch_events takes
 * such a list and compares each value with the one before it to find rising edges. The chain and
 * the last control value carry over from write to write, so the list must be in order.
 */
#include "tests/latch_events.h"

#include <cstdio>
#include <sstream>

#include "link/shift_link.h"

// The chain moves on each rising shift clock; the page latch takes chain
// byte 2 and the control latch chain byte 1 on their strobes.
std::vector<std::string> latch_events(const std::vector<std::uint8_t>& writes)
{
    std::vector<std::string> events;
    std::uint32_t chain = 0;
    std::uint8_t prev = idle, control = control_latch_start;
    for (std::uint8_t w : writes) {
        auto rose = [&](std::uint8_t bit) { return (w & bit) && !(prev & bit); };
        if (rose(shift_clock))
            chain = chain << 1 | ((w & serial_data) ? 1 : 0);
        if (rose(page_strobe)) {
            char text[16];
            std::snprintf(text, sizeof text, "page %02x", unsigned(chain >> 8 & 0xff));
            events.push_back(text);
        }
        if (rose(control_strobe)) {
            std::uint8_t c = std::uint8_t(chain);
            // A load that raises both bits gives "reset" and then "step"; a bit held high over
            // further loads adds nothing.
            if ((c & counter_clear) && !(control & counter_clear))
                events.push_back("reset");
            if ((c & counter_clock) && !(control & counter_clock))
                events.push_back("step");
            control = c;
        }
        prev = w;
    }
    return events;
}

std::vector<std::uint8_t> logged_writes(const std::string& log, std::uint16_t data_port)
{
    std::vector<std::uint8_t> writes;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        char kind;
        unsigned port, value;
        if (std::sscanf(line.c_str(), "%c %x %x", &kind, &port, &value) == 3 && kind == 'W' && port == data_port)
            writes.push_back(std::uint8_t(value));
    }
    return writes;
}
