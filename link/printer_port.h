#pragma once
// Start-up of the link: the printer port found and the box's control latch
// loaded, above the shift link that loads it.
#include <cstdint>

#include "link/port_registers.h"

// Finds LPTn, sets the addresses, and loads the box's control latch with its
// start value. 1 when the port was found, 0 when there is no such port.
int init_printer_port(std::int16_t n);

// Port addresses back to 0 and the control latch copy back to its start
// value, as at program start.
void reset_link();
