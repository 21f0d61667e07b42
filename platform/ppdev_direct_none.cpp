#include "platform/ppdev_direct.h"

// No port I/O instructions on this machine: every access goes through ppdev.

int direct_io_grant(std::uint16_t)
{
    return 0;
}

void direct_io_drop(std::uint16_t) {}

void direct_out(std::uint16_t, std::uint8_t) {}

std::uint8_t direct_in(std::uint16_t)
{
    return 0xff;
}
