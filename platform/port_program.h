#pragma once
// A port program: a run of register accesses whose writes never depend on
// what its reads return, such as a whole page of cartridge cycles. A port
// with a cost per call (a USB adapter) runs it in one transfer; the others
// run it access by access. The readings come back in slot order.
#include <cstddef>
#include <cstdint>

struct PortOp {
    std::uint8_t value;  // the data-register value of a write
    std::uint8_t read;   // 1: a status-register read slot instead (value unused)
};
