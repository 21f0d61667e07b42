#include "link/shift_link.h"

#include "core/console.h"
#include "core/settings.h"
#include "link/port_registers.h"
#include "platform/platform.h"

std::uint8_t control_latch = control_latch_start;

void pexaro_shift_out_byte(std::uint8_t value)
{
    write_data(idle);
    // The data bit is set one write before the clock rises and held through
    // it: the box takes serial data on the rising edge.
    for (int bit = 7; bit >= 0; --bit) {
        std::uint8_t d = (value >> bit) & 1 ? serial_data : 0;
        write_data(idle | d);
        write_data(idle | shift_clock | d);
    }
    write_data(idle);
    trace("pexaro_shift_out_byte() - Wrote %02x\n", value);
}

std::uint8_t pexaro_shift_in_byte()
{
    std::uint8_t result = 0;
    write_data(idle);
    // Each bit is sampled with the clock low, before its own pulse, so the
    // first sample is the far end's bit as it stands.
    for (int i = 0; i < 8; ++i) {
        if ((read_status() & serial_input) == 0)
            result |= std::uint8_t(0x80 >> i);
        if (debug_mode)
            trace("Status port returned %02x\n", read_status());
        write_data(idle | shift_clock);
        write_data(idle);
    }
    trace("pexaro_shift_in_byte() - Read %02x\n", result);
    return result;
}

void pexaro_write_control(std::uint8_t value)
{
    trace("pexaro_write_control()  - Set to %02x\n", value);
    pexaro_shift_out_byte(value);
    write_data(idle);
    write_data(idle | control_strobe);
    write_data(idle);
    control_latch = value;
}

void pexaro_write_page(std::uint8_t page)
{
    trace("pexaro_write_page()  - Set to %02x\n", page);
    pexaro_shift_out_byte(page);
    // The zero byte pushes the page on to chain byte 2, where the page latch takes it.
    pexaro_shift_out_byte(0x00);
    write_data(idle);
    write_data(idle | page_strobe);
    write_data(idle);
}
