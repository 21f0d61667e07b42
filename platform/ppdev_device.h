#pragma once
// A real printer port through the kernel's ppdev driver, as a port device:
// build/pexaro's link-time platform is a thin adapter over one of these, and
// pexaro-dump attaches one when its port is chosen. Every register access is
// one ioctl, or one in/out instruction where the process may do port I/O
// itself; either way the port stays claimed through ppdev, so no kernel
// driver touches it.
#include <cstdint>

#include "platform/device.h"

class PpdevDevice final : public PortDevice {
public:
    explicit PpdevDevice(PortSay say) : say_(say) {}
    ~PpdevDevice() override { release(); }
    PpdevDevice(const PpdevDevice&) = delete;
    PpdevDevice& operator=(const PpdevDevice&) = delete;

    // Releases any port held, then opens /dev/parport(index), uses it
    // exclusively and claims it, after the kernel's record of its base
    // address. The base, or 0 after a message saying why and what to do.
    std::uint16_t open(int index);
    // Gives the claim up and closes the device; nothing when none is held.
    void release();

    // Only the data register is written and only the status register read;
    // an access to anything else reaches no hardware.
    void write(std::uint16_t port, std::uint8_t value) override;
    std::uint8_t read(std::uint16_t port) override;
    // Access by access, each its own system call; it stops at the first one
    // the kernel refuses.
    int run(std::uint16_t data, std::uint16_t status, const PortOp* ops, std::size_t count,
            std::uint8_t* readings) override;
    // The open port is LPT1 of whoever asks; there are no others.
    std::uint16_t lpt_base(int n) override { return n == 1 ? base_ : 0; }
    int failed() const override { return failed_; }
    // The last open failed because the kernel has no such printer port.
    int no_port() const { return no_port_; }

private:
    void say(int mid_run, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    void lose();
    int claim(int fd);
    std::uint16_t kernel_base(int index);

    PortSay say_;
    int fd_ = -1;           // the open, claimed device; -1 when none
    char device_[24] = "";  // its name, for the messages
    std::uint16_t base_ = 0;
    int direct_ = 0;        // registers reached with in/out instead of ioctls
    int failed_ = 0;        // the kernel refused an access: the port is dropped
    int no_port_ = 0;       // the kernel has no printer port of the index opened
};
