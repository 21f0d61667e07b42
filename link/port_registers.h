#pragma once
// The printer port the box hangs on: its register addresses, set once at
// start-up. Only data_port is ever written and only status_port ever read.
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

extern std::uint16_t data_port;     // base
extern std::uint16_t status_port;   // base + 1
extern std::uint16_t control_port;  // base + 2: reported in debug mode, never touched

// A port program being recorded instead of run: while one is set, the
// link's accesses are appended to it (a status read becomes a read slot and
// answers 0xff), and the port is not touched. link/page_program.cpp sets it.
struct ProgramRecorder {
    PortOp* ops;
    std::size_t count;
    std::size_t capacity;
    void add(std::uint8_t value, std::uint8_t read)
    {
        if (count < capacity)
            ops[count] = PortOp{value, read};
        ++count;  // past capacity: the program did not fit, and the caller sees so
    }
};
extern ProgramRecorder* recorder;

// One write of the data register: every step of the box's protocol is one.
inline void write_data(std::uint8_t value)
{
    if (__builtin_expect(recorder != nullptr, 0))
        recorder->add(value, 0);
    else
        port_write_byte(data_port, value);
}

// One read of the status register, raw.
inline std::uint8_t read_status()
{
    if (__builtin_expect(recorder != nullptr, 0)) {
        recorder->add(0, 1);
        return 0xff;
    }
    return port_read_byte(status_port);
}
