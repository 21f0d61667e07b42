#pragma once
// A device behind the platform seam: the emulated box, or a test's recorder.
// The device implementation of the platform operations hands every register
// access and every printer-port table lookup to the attached device.
#include <cstddef>
#include <cstdint>

#include "platform/port_program.h"

class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual void write(std::uint16_t port, std::uint8_t value) = 0;
    virtual std::uint8_t read(std::uint16_t port) = 0;
    // A whole port program; a device with a cost per call runs it in one go.
    // By default, one access at a time. 1 when every access was taken.
    virtual int run(std::uint16_t data, std::uint16_t status, const PortOp* ops, std::size_t count,
                    std::uint8_t* readings)
    {
        for (std::size_t i = 0; i < count; ++i) {
            if (ops[i].read)
                *readings++ = read(status);
            else
                write(data, ops[i].value);
        }
        return 1;
    }
    // The printer-port table: base address of LPTn, 0 when there is none.
    virtual std::uint16_t lpt_base(int n) = 0;
    // Non-zero once the port has refused an access in mid-run and been
    // dropped (as port_failed); a device in memory never fails.
    virtual int failed() const { return 0; }
};

// Where a port's messages go: each front prints them its own way. The text
// has no line end; mid_run is 1 for the one said when the port stops
// answering in mid-run (a progress text may stand on the line).
using PortSay = void (*)(int mid_run, const char* text);

// The device that receives every access from now on; nullptr detaches it
// (a detached seam has no printer port at all).
void attach_device(PortDevice* device);
