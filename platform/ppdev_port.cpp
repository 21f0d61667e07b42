// The platform operations on a real printer port for build/pexaro: one ppdev
// device, LPTn being /dev/parport(n-1). Its messages are the tool's ERROR
// lines on standard output.
#include "platform/platform.h"

#include "core/console.h"
#include "platform/ppdev_device.h"

namespace {

// The line starts afresh when the port is lost: it may come in the middle of
// a progress text.
void say_error(int mid_run, const char* text)
{
    say(mid_run ? "\nERROR    : %s\n" : "ERROR    : %s\n", text);
}

// Its destructor releases the claim and closes the device on every way out
// of the process that runs static destructors (main returning, exit). A
// process killed by a signal has the claim dropped by the kernel when it
// closes the device.
PpdevDevice port(say_error);

}  // namespace

std::uint16_t lpt_base_address(int n)
{
    return port.open(n - 1);
}

void port_write_byte(std::uint16_t reg, std::uint8_t value)
{
    port.write(reg, value);
}

std::uint8_t port_read_byte(std::uint16_t reg)
{
    return port.read(reg);
}

int port_run(std::uint16_t data, std::uint16_t status, const PortOp* ops, std::size_t count,
             std::uint8_t* readings)
{
    return port.run(data, status, ops, count, readings);
}

int port_failed()
{
    return port.failed();
}
