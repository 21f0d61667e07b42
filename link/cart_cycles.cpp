#include "link/cart_cycles.h"

#include "core/console.h"
#include "link/port_registers.h"
#include "link/shift_link.h"
#include "platform/platform.h"

namespace {

inline std::uint8_t select_mask(std::uint16_t bank)
{
    return bank == 0 ? bank0_select : bank1_select;
}

}  // namespace

void counter_reset()
{
    pexaro_write_control(control_latch | counter_clear);
    pexaro_write_control(std::uint8_t(control_latch & ~counter_clear));
}

void counter_step()
{
    pexaro_write_control(std::uint8_t(control_latch & ~counter_clock));
    pexaro_write_control(control_latch | counter_clock);
}

std::uint8_t cart_read_byte(std::uint16_t bank)
{
    std::uint8_t m = select_mask(bank);
    pexaro_write_control(std::uint8_t(control_latch & ~m));
    // Four writes that change no line: the bank's ROM needs that long after
    // the select before the read strobe.
    for (int i = 0; i < 4; ++i)
        write_data(idle);
    write_data(idle | read_strobe);
    write_data(idle | read_strobe);
    write_data(idle);
    std::uint8_t value = pexaro_shift_in_byte();
    pexaro_write_control(control_latch | m);
    trace("cart_read_byte() - Returning %02x\n", value);
    return value;
}

void cart_write_byte(std::uint16_t bank, std::uint8_t value)
{
    std::uint8_t m = select_mask(bank);
    trace("cart_write_byte() - Set to %02x\n", value);
    // Two zero bytes behind it move the value on to chain byte 3, the write latch's.
    pexaro_shift_out_byte(value);
    pexaro_shift_out_byte(0x00);
    pexaro_shift_out_byte(0x00);
    write_data(idle);
    write_data(idle | write_data_strobe);
    write_data(idle);
    pexaro_write_control(std::uint8_t(control_latch & ~write_cycle));
    // The pulse lasts one write: the next write, inside the control load, is idle.
    write_data(idle | write_pulse);
    pexaro_write_control(std::uint8_t(control_latch & ~m));
    pexaro_write_control(control_latch | m);
    write_data(idle);
    pexaro_write_control(control_latch | write_cycle);
}

void cart_read_page(std::uint16_t bank, std::uint8_t page, std::uint16_t count, std::uint8_t* buffer)
{
    pexaro_write_page(page);
    counter_reset();
    for (std::uint16_t i = 0; i < count; ++i) {
        buffer[i] = cart_read_byte(bank);
        counter_step();
    }
}
