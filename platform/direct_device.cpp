#include "platform/direct_device.h"

#include "platform/ppdev_direct.h"

DirectDevice::~DirectDevice()
{
    if (base_)
        direct_io_drop(base_);
}

int DirectDevice::open(std::uint16_t base)
{
    if (!direct_io_grant(base))
        return 0;
    base_ = base;
    return 1;
}

// Only the data register is written and only the status register read.
void DirectDevice::write(std::uint16_t port, std::uint8_t value)
{
    if (base_ && port == base_)
        direct_out(port, value);
}

std::uint8_t DirectDevice::read(std::uint16_t port)
{
    return base_ && port == base_ + 1 ? direct_in(port) : 0xff;
}
