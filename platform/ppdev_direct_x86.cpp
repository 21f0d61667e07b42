/*
 * The ioperm call opens three consecutive ports to the calling thread; without that grant inb and
 * outb fault.
 */
#include "platform/ppdev_direct.h"

#include <sys/io.h>

int direct_io_grant(std::uint16_t base)
{
    return ioperm(base, 3, 1) == 0;
}

void direct_io_drop(std::uint16_t base)
{
    ioperm(base, 3, 0);
}

void direct_out(std::uint16_t port, std::uint8_t value)
{
    outb(value, port);
}

std::uint8_t direct_in(std::uint16_t port)
{
    return inb(port);
}
