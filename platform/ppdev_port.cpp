// The platform operations on a real printer port, through the kernel's ppdev
// driver: LPTn is /dev/parport(n-1). Every register access is one ioctl, or
// one in/out instruction where the process may do port I/O itself; either way
// the port stays claimed through ppdev, so no kernel driver touches it.
#include "platform/platform.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "platform/base_addr.h"
#include "platform/ppdev_direct.h"

namespace {

struct Port {
    int fd = -1;           // the open, claimed device; -1 when none
    char device[24] = "";  // its name, for the messages
    std::uint16_t base = 0;
    int direct = 0;        // registers reached with in/out instead of ioctls
    int failed = 0;        // the kernel refused an access: the port is dropped
};

Port port;

// The kernel refused an access in mid-run (the card is gone, or its driver):
// said once, and no ioctl after it. Closing the device ends the claim. The
// line starts afresh: it may come in the middle of a progress text.
void lose_port()
{
    int err = errno;
    say("\nERROR    : Printer port %s stopped answering (%s) - check the card and its driver\n",
        port.device, std::strerror(err));
    port.failed = 1;
    if (port.direct)
        direct_io_drop(port.base);
    close(port.fd);
    port.fd = -1;
}

void release_port()
{
    if (port.fd < 0)
        return;
    if (port.direct)
        direct_io_drop(port.base);
    port.direct = 0;
    if (ioctl(port.fd, PPRELEASE) != 0) {
        lose_port();
        return;
    }
    close(port.fd);
    port.fd = -1;
}

// Releases the claim and closes the device on every way out of the process
// that runs static destructors (main returning, exit). A process killed by a
// signal has the claim dropped by the kernel when it closes the device.
struct ReleaseAtExit {
    ~ReleaseAtExit() { release_port(); }
} release_at_exit;

void report_open_error(int err)
{
    if (err == EACCES || err == EPERM)
        say("ERROR    : No permission to use %s - join the lp group (sudo usermod -aG lp $USER) and log in again\n",
            port.device);
    else if (err == ENOENT || err == ENODEV || err == ENXIO)
        say("ERROR    : No %s - load the ppdev module (sudo modprobe ppdev)\n", port.device);
    else
        say("ERROR    : Couldn't open %s (%s)\n", port.device, std::strerror(err));
}

void report_claim_error(int err)
{
    // The kernel does not say who holds the port: the printer driver, or
    // another process that claimed it (another pexaro among them).
    if (err == EBUSY || err == ENXIO)
        say("ERROR    : %s is in use - by the printer driver lp (unload it: sudo rmmod lp), or by "
            "another pexaro or another program that has it open (end that first)\n",
            port.device);
    else
        say("ERROR    : Couldn't claim %s (%s)\n", port.device, std::strerror(err));
}

// Exclusive use (asked before the first claim, or the kernel refuses it), the
// claim, and the data lines driven by the port. No IEEE 1284 negotiation: the
// box speaks none. 1 when the port is ours; 0, said why, otherwise.
int claim(int fd)
{
    if (ioctl(fd, PPEXCL) != 0 || ioctl(fd, PPCLAIM) != 0) {
        report_claim_error(errno);
        return 0;
    }
    int forward = 0;
    if (ioctl(fd, PPDATADIR, &forward) != 0) {
        say("ERROR    : Couldn't drive the data lines of %s (%s)\n", port.device, std::strerror(errno));
        if (ioctl(fd, PPRELEASE) != 0)
            say("ERROR    : Couldn't release %s (%s)\n", port.device, std::strerror(errno));
        return 0;
    }
    return 1;
}

// The base address of parport(index) as the kernel gives it; 0, said why,
// when there is none to give. The kernel lists every port it drives here,
// with or without ppdev.
std::uint16_t kernel_base(int index)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/sys/dev/parport/parport%d/base-addr", index);
    std::FILE* f = std::fopen(path, "r");
    if (!f) {
        say("ERROR    : The kernel has no printer port parport%d - check the port's driver (sudo modprobe parport_pc); a USB printer adapter (/dev/usb/lp0) has no registers and can't be used\n",
            index);
        return 0;
    }
    char text[64];
    std::size_t got = std::fread(text, 1, sizeof text - 1, f);
    text[got] = '\0';
    std::fclose(f);
    std::uint16_t base = 0;
    if (!parse_base_addr(text, &base))
        say("ERROR    : Couldn't read the base address of %s from %s\n", port.device, path);
    else if (base == 0)
        say("ERROR    : %s has no I/O registers - use a port on the board or a PCI/PCIe card\n",
            port.device);
    return base;
}

}  // namespace

// The kernel's record of the port first, then the device: opened, used
// exclusively and claimed.
std::uint16_t lpt_base_address(int n)
{
    release_port();
    port = Port{};
    if (n < 1)
        return 0;
    std::snprintf(port.device, sizeof port.device, "/dev/parport%d", n - 1);
    std::uint16_t base = kernel_base(n - 1);
    if (base == 0)
        return 0;

    int fd = open(port.device, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        report_open_error(errno);
        return 0;
    }
    if (!claim(fd)) {
        close(fd);
        return 0;
    }
    port.fd = fd;
    port.base = base;
    port.direct = direct_io_grant(base);
    return base;
}

// The tool writes only the data register and reads only the status register;
// an access to anything else reaches no hardware.
void port_write_byte(std::uint16_t reg, std::uint8_t value)
{
    if (port.fd < 0 || reg != port.base)
        return;
    if (port.direct)
        direct_out(reg, value);
    else if (ioctl(port.fd, PPWDATA, &value) != 0)
        lose_port();
}

std::uint8_t port_read_byte(std::uint16_t reg)
{
    std::uint8_t value = 0xff;
    if (port.fd < 0 || reg != port.base + 1)
        return value;
    if (port.direct)
        return direct_in(reg);
    if (ioctl(port.fd, PPRSTATUS, &value) != 0) {
        lose_port();
        return 0xff;
    }
    return value;
}

// Through ppdev each access is its own system call, so a program runs access
// by access; it stops at the first one the kernel refuses.
int port_run(std::uint16_t data, std::uint16_t status, const PortOp* ops, std::size_t count,
             std::uint8_t* readings)
{
    for (std::size_t i = 0; i < count && !port.failed; ++i) {
        if (ops[i].read)
            *readings++ = port_read_byte(status);
        else
            port_write_byte(data, ops[i].value);
    }
    return !port.failed;
}

int port_failed()
{
    return port.failed;
}
