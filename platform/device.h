#pragma once
// A device behind the platform seam: the emulated box, or a test's recorder.
// The device implementation of the platform operations hands every register
// access and every printer-port table lookup to the attached device.
#include <cstdint>

class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual void write(std::uint16_t port, std::uint8_t value) = 0;
    virtual std::uint8_t read(std::uint16_t port) = 0;
    // The printer-port table: base address of LPTn, 0 when there is none.
    virtual std::uint16_t lpt_base(int n) = 0;
};

// The device that receives every access from now on; nullptr detaches it
// (a detached seam has no printer port at all).
void attach_device(PortDevice* device);
PortDevice* attached_device();
