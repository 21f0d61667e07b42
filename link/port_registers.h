#pragma once
// The printer port the box hangs on: its register addresses, set once at
// start-up. Only data_port is ever written and only status_port ever read.
#include <cstdint>

#include "platform/platform.h"

extern std::uint16_t data_port;     // base
extern std::uint16_t status_port;   // base + 1
extern std::uint16_t control_port;  // base + 2: reported in debug mode, never touched

// One write of the data register: every step of the box's protocol is one.
inline void write_data(std::uint8_t value)
{
    port_write_byte(data_port, value);
}
