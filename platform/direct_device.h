#pragma once
// A printer port reached with in/out instructions at a given base address,
// with no kernel driver between: the fastest path, open only to a process
// that may do port I/O (root or CAP_SYS_RAWIO on x86). Nothing claims the
// port, so no other driver may be using it.
#include <cstdint>

#include "platform/device.h"

class DirectDevice final : public PortDevice {
public:
    DirectDevice() = default;
    ~DirectDevice() override;
    DirectDevice(const DirectDevice&) = delete;
    DirectDevice& operator=(const DirectDevice&) = delete;

    // 1 when the three registers from base on may be reached from now on.
    int open(std::uint16_t base);

    void write(std::uint16_t port, std::uint8_t value) override;
    std::uint8_t read(std::uint16_t port) override;
    // The port is LPT1 of whoever asks; there are no others.
    std::uint16_t lpt_base(int n) override { return n == 1 ? base_ : 0; }

private:
    std::uint16_t base_ = 0;
};
