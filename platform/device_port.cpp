#include "platform/device.h"
#include "platform/platform.h"

namespace {
PortDevice* current = nullptr;
}

void attach_device(PortDevice* device)
{
    current = device;
}

PortDevice* attached_device()
{
    return current;
}

void port_write_byte(std::uint16_t port, std::uint8_t value)
{
    if (current)
        current->write(port, value);
}

std::uint8_t port_read_byte(std::uint16_t port)
{
    return current ? current->read(port) : 0xff;
}

std::uint16_t lpt_base_address(int n)
{
    return current ? current->lpt_base(n) : 0;
}

// A device never fails: its faults are the box's own.
int port_failed()
{
    return 0;
}
