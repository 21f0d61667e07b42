// The USB adapter port where the build had no libftdi: it says so.
#include <cstdio>

#include "platform/ftdi_port.h"

std::unique_ptr<PortDevice> open_ftdi_port(const char*, PortSay say)
{
    const char text[] = "This build has no USB adapter port: install libftdi1-dev and build again";
    if (say)
        say(0, text);
    else
        std::fprintf(stderr, "%s\n", text);
    return nullptr;
}
