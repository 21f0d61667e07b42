#include "link/shift_link.h"

#include "core/console.h"
#include "core/settings.h"
#include "link/printer_port.h"
#include "platform/platform.h"

std::uint8_t control_latch = control_latch_start;

namespace {

inline void out(std::uint8_t value)
{
    port_write_byte(data_port, value);
}

}  // namespace

void pexaro_shift_out_byte(std::uint8_t value)
{
    out(idle);
    // The data bit is set one write before the clock rises and held through
    // it: the box takes serial data on the rising edge.
    for (int bit = 7; bit >= 0; --bit) {
        std::uint8_t d = (value >> bit) & 1 ? serial_data : 0;
        out(idle | d);
        out(idle | shift_clock | d);
    }
    out(idle);
    trace("pexaro_shift_out_byte() - Wrote %02x\n", value);
}

std::uint8_t pexaro_shift_in_byte()
{
    std::uint8_t result = 0;
    out(idle);
    // Each bit is sampled with the clock low, before its own pulse, so the
    // first sample is the far end's bit as it stands.
    for (int i = 0; i < 8; ++i) {
        if ((port_read_byte(status_port) & serial_input) == 0)
            result |= std::uint8_t(0x80 >> i);
        if (debug_mode)
            trace("Status port returned %02x\n", port_read_byte(status_port));
        out(idle | shift_clock);
        out(idle);
    }
    trace("pexaro_shift_in_byte() - Read %02x\n", result);
    return result;
}

void pexaro_write_control(std::uint8_t value)
{
    trace("pexaro_write_control()  - Set to %02x\n", value);
    pexaro_shift_out_byte(value);
    out(idle);
    out(idle | control_strobe);
    out(idle);
    control_latch = value;
}

void pexaro_write_page(std::uint8_t page)
{
    trace("pexaro_write_page()  - Set to %02x\n", page);
    pexaro_shift_out_byte(page);
    // The zero byte pushes the page on to chain byte 2, where the page latch takes it.
    pexaro_shift_out_byte(0x00);
    out(idle);
    out(idle | page_strobe);
    out(idle);
}
