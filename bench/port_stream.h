#pragma once
// The port accesses of a run as the emulated box saw them, and their replay
// on a fresh box: what the box itself costs per access, no host layer above.
#include <cstdint>
#include <vector>

#include "sim/box.h"

struct PortStream {
    std::vector<std::uint8_t> accesses;    // a data-register write's value, or 0 for a status read
    std::uint16_t data_port = 0, status_port = 0;
    unsigned long count = 0;               // accesses seen
    unsigned long cart_bytes = 0;          // read strobes: bytes read from the cartridge
    unsigned long status_sum = 0;          // of the status readings, to check a replay by
    int foreign = 0;                       // accesses the stream cannot hold (other ports, a write of 0)
    std::uint8_t last_write = 0;
};

// From now on every access the box sees goes into s (the box's tap).
void record_into(Box& box, PortStream& s);
// Feeds the kept accesses to box, in order; returns the sum of its status readings.
unsigned long replay(Box& box, const PortStream& s);
// The replay's walk over the stream alone, its accesses going nowhere: what
// the loop itself costs, stated beside the replay's time.
unsigned long walk(const PortStream& s);
