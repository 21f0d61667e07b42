#pragma once
// The cartridges the fuzz targets put in the emulated box, chosen by small
// numbers in their inputs.
#include <cstdint>
#include <vector>

#include "tests/test_support.h"

// A bank's page size by a 3-bit choice: absent, the four sizes a cartridge
// has, and 4096 (a 1 MiB bank that repeats at no span the analysis knows).
inline std::uint32_t fuzz_page_size(unsigned choice)
{
    static const std::uint32_t sizes[8] = {0, 256, 512, 1024, 2048, 4096, 0, 0};
    return sizes[choice & 7];
}

// Bank 0's or bank 1's ROM of the page size of a 3-bit choice (empty for an
// absent bank), made once per process: a megabyte of bytes made for each
// run would cost more than the run.
inline const std::vector<std::uint8_t>& fuzz_bank(int bank, unsigned choice)
{
    static std::vector<std::uint8_t> made[2][8];
    static bool done[2][8];
    std::vector<std::uint8_t>& rom = made[bank & 1][choice & 7];
    if (!done[bank & 1][choice & 7]) {
        rom = random_rom(fuzz_page_size(choice), std::uint32_t(bank + 1));
        done[bank & 1][choice & 7] = true;
    }
    return rom;
}
