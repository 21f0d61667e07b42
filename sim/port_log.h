#pragma once
// The port log: every port access in order, one line each, "W 0378 80" for a
// write and "R 0379 df" for a read (address and value in lower-case hex).
#include <cstdint>

#include "sim/out_file.h"

class PortLog {
public:
    int open(const char* path) { return out.open(path); }
    void record(char kind, std::uint16_t port, std::uint8_t value);

    OutFile out;
};
