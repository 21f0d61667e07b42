#pragma once
// The port pexaro-dump works through, chosen at run time with -p KIND:SETTINGS
// as a programmer is chosen: each kind is one entry of a table, and opening
// it gives the port device to attach.
#include <cstddef>
#include <memory>

#include "platform/device.h"

// 1 when the text names a kind of port with settings it accepts; 0 with the
// reason in err (a usage error).
int check_port(const char* text, char* err, std::size_t err_size);

// The port, or nullptr after a message on standard error saying why it
// cannot be used and what to do; bad_usage is then 1 when the fault is the
// text's (a file it names that cannot be used). The text passed check_port.
std::unique_ptr<PortDevice> open_port(const char* text, int* bad_usage);

constexpr const char* default_port = "ppdev:/dev/parport0";
