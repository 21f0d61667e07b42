#pragma once
// The cartridge read so that the dump can be trusted: every page of each
// present bank read once, then read again in each further pass and compared
// with what was read. A page that differs is read again, up to reads_max
// reads in all, until each of its bytes has settled; a byte that never
// settles is unstable and takes the value read most often, of values read
// equally often the one read first. With the fast
// cycle, banks of one page size are read a page of both at once; a page
// that differs settles bank by bank.
#include <chrono>
#include <cstdint>
#include <vector>

#include "cart/image.h"
#include "dump/consensus.h"
#include "link/page_program.h"

struct Unstable {
    int bank, page, offset;
    Votes votes;
};

struct Reread {
    int bank, page;
    int reads;  // reads of the page in all, the passes' included
};

struct DumpRead {
    std::uint16_t page_size[2] = {0, 0};  // 0: the bank is absent
    std::vector<std::uint8_t> data[2];    // each bank's pages in counter order
    std::vector<Reread> rereads;          // pages read more often than the passes
    std::vector<Unstable> unstable;
};

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct ReadPlan {
    Cycle cycle;
    int pair;                 // banks of one page size read both at once (fast cycle)
    int passes;
    int verbose;              // a line on standard error for each re-read
    Clock::time_point start;  // of the run, for the progress line
};

// Reads the banks whose page sizes *read holds. 1, or 0 when the port failed.
int read_with_consensus(const ReadPlan& plan, DumpRead* read);

// Cartridge bytes in the banks.
inline std::uint64_t cartridge_bytes(const std::uint16_t page_size[2])
{
    return std::uint64_t(page_size[0] + page_size[1]) * pages_per_bank;
}
