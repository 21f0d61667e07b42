#pragma once
// The emulated box on the stand-in's parport0.
#include <cstdint>

#include "platform/device.h"
#include "sim/cartridge.h"

// The cartridge the stand-ins' boxes hold (see stand_in_box.cpp).
Cartridge stand_in_cartridge();
PortDevice* stand_in_box();
// The data register's address as the box knows it; status is the next one.
std::uint16_t stand_in_box_base();
// Protocol violations the box has seen.
int stand_in_box_faults();
