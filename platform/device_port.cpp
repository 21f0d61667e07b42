/*
 * Forwards each port operation to the one attached device; with none, writes are dropped, reads
 * give 0xff and no port is found.
 */
#include "platform/device.h"
#include "platform/platform.h"

namespace {
PortDevice* current = nullptr;
}

void attach_device(PortDevice* device)
{
    // The pointer is borrowed and never deleted here, so detach a device before destroying it.
    current = device;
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

int port_run(std::uint16_t data, std::uint16_t status, const PortOp* ops, std::size_t count,
             std::uint8_t* readings)
{
    if (current)
        return current->run(data, status, ops, count, readings);
    // Readings are packed: only read slots advance the pointer.
    for (std::size_t i = 0; i < count; ++i)
        if (ops[i].read)
            *readings++ = 0xff;
    return 1;
}

std::uint16_t lpt_base_address(int n)
{
    return current ? current->lpt_base(n) : 0;
}

int port_failed()
{
    return current ? current->failed() : 0;
}
