#pragma once
// The box's waveform as a Value Change Dump, for viewers such as GTKWave:
// the data-register lines by name, the serial input (the chain's last stage),
// the chain, the latches and the address counter. One time step per port
// access; time 0 is power-on. Only changes are written.
#include <cstdint>

#include "sim/out_file.h"

class Box;

class Vcd {
public:
    // Opens the file and writes the header and the box's state as it is now.
    int open(const char* path, const Box& box);
    // The state after port access number time.
    void sample(unsigned long time, const Box& box);

    OutFile out;
    // The rows of the signal table in vcd.cpp, which checks the count.
    static constexpr int signal_count = 14;

private:
    void change(int signal, std::uint32_t value);
    std::uint32_t last_[signal_count] = {};
};
