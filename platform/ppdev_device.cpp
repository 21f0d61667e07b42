#include "platform/ppdev_device.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/base_addr.h"
#include "platform/ppdev_direct.h"

void PpdevDevice::say(int mid_run, const char* fmt, ...)
{
    char text[400];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    say_(mid_run, text);
}

// The kernel refused an access in mid-run (the card is gone, or its driver):
// said once, and no ioctl after it. Closing the device ends the claim.
void PpdevDevice::lose()
{
    int err = errno;
    say(1, "Printer port %s stopped answering (%s) - check the card and its driver", device_,
        std::strerror(err));
    failed_ = 1;
    if (direct_)
        direct_io_drop(base_);
    close(fd_);
    fd_ = -1;
}

void PpdevDevice::release()
{
    if (fd_ < 0)
        return;
    if (direct_)
        direct_io_drop(base_);
    direct_ = 0;
    if (ioctl(fd_, PPRELEASE) != 0) {
        lose();
        return;
    }
    close(fd_);
    fd_ = -1;
}

// Exclusive use (asked before the first claim, or the kernel refuses it), the
// claim, and the data lines driven by the port. No IEEE 1284 negotiation: the
// box speaks none. 1 when the port is ours; 0, said why, otherwise.
int PpdevDevice::claim(int fd)
{
    if (ioctl(fd, PPEXCL) != 0 || ioctl(fd, PPCLAIM) != 0) {
        int err = errno;
        // The kernel does not say who holds the port: the printer driver, or
        // another process that claimed it (another pexaro among them).
        if (err == EBUSY || err == ENXIO)
            say(0, "%s is in use - by the printer driver lp (unload it: sudo rmmod lp), or by another "
                   "pexaro or another program that has it open (end that first)",
                device_);
        else
            say(0, "Couldn't claim %s (%s)", device_, std::strerror(err));
        return 0;
    }
    int forward = 0;
    if (ioctl(fd, PPDATADIR, &forward) != 0) {
        say(0, "Couldn't drive the data lines of %s (%s)", device_, std::strerror(errno));
        if (ioctl(fd, PPRELEASE) != 0)
            say(0, "Couldn't release %s (%s)", device_, std::strerror(errno));
        return 0;
    }
    return 1;
}

// The base address of parport(index) as the kernel gives it; 0, said why,
// when there is none to give. The kernel lists every port it drives here,
// with or without ppdev.
std::uint16_t PpdevDevice::kernel_base(int index)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/sys/dev/parport/parport%d/base-addr", index);
    std::FILE* f = std::fopen(path, "r");
    if (!f) {
        no_port_ = 1;
        say(0, "The kernel has no printer port parport%d - check the port's driver (sudo modprobe parport_pc); a USB printer adapter (/dev/usb/lp0) has no registers and can't be used",
            index);
        return 0;
    }
    char text[64];
    std::size_t got = std::fread(text, 1, sizeof text - 1, f);
    text[got] = '\0';
    std::fclose(f);
    std::uint16_t base = 0;
    if (!parse_base_addr(text, &base))
        say(0, "Couldn't read the base address of %s from %s", device_, path);
    else if (base == 0)
        say(0, "%s has no I/O registers - use a port on the board or a PCI/PCIe card", device_);
    return base;
}

// The kernel's record of the port first, then the device: opened, used
// exclusively and claimed.
std::uint16_t PpdevDevice::open(int index)
{
    release();
    base_ = 0;
    direct_ = 0;
    failed_ = 0;
    no_port_ = 0;
    device_[0] = '\0';
    if (index < 0)
        return 0;
    std::snprintf(device_, sizeof device_, "/dev/parport%d", index);
    std::uint16_t base = kernel_base(index);
    if (base == 0)
        return 0;

    int fd = ::open(device_, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        if (err == EACCES || err == EPERM)
            say(0, "No permission to use %s - join the lp group (sudo usermod -aG lp $USER) and log in again",
                device_);
        else if (err == ENOENT || err == ENODEV || err == ENXIO)
            say(0, "No %s - load the ppdev module (sudo modprobe ppdev)", device_);
        else
            say(0, "Couldn't open %s (%s)", device_, std::strerror(err));
        return 0;
    }
    if (!claim(fd)) {
        close(fd);
        return 0;
    }
    fd_ = fd;
    base_ = base;
    direct_ = direct_io_grant(base);
    return base;
}

void PpdevDevice::write(std::uint16_t reg, std::uint8_t value)
{
    if (fd_ < 0 || reg != base_)
        return;
    if (direct_)
        direct_out(reg, value);
    else if (ioctl(fd_, PPWDATA, &value) != 0)
        lose();
}

std::uint8_t PpdevDevice::read(std::uint16_t reg)
{
    std::uint8_t value = 0xff;
    if (fd_ < 0 || reg != base_ + 1)
        return value;
    if (direct_)
        return direct_in(reg);
    if (ioctl(fd_, PPRSTATUS, &value) != 0) {
        lose();
        return 0xff;
    }
    return value;
}

int PpdevDevice::run(std::uint16_t data, std::uint16_t status, const PortOp* ops, std::size_t count,
                     std::uint8_t* readings)
{
    for (std::size_t i = 0; i < count && !failed_; ++i) {
        if (ops[i].read)
            *readings++ = read(status);
        else
            write(data, ops[i].value);
    }
    return !failed_;
}
