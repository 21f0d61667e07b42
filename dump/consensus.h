#pragma once
// The value a byte takes from several reads of it: the one that at least two
// reads agree on and that more reads give than any other. A byte without
// such a value has not settled.
#include <cstddef>
#include <cstdint>

#include "dump/dump_options.h"

// The distinct values of one byte's reads, in the order first seen.
struct Votes {
    int kinds;
    std::uint8_t value[reads_max];
    std::uint8_t count[reads_max];
};

// Tallies byte offset of each of n reads (n at most reads_max).
Votes count_votes(const std::uint8_t* const* reads, int n, std::size_t offset);
int settled(const Votes& v);
// The value most reads give; of those given equally often, the first seen.
std::uint8_t majority(const Votes& v);

// Each byte of a page from n reads of it into out: the number of bytes that
// have not settled.
int settle_page(const std::uint8_t* const* reads, int n, std::size_t size, std::uint8_t* out);
