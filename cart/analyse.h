#pragma once
// Bank size analysis: reads 4096 bytes of a page and finds the shortest span
// after which they repeat, since a bank's ROM ignores the counter bits above
// its page size. Prints the "ANALYSE  : BANKn ..." line.
#include <cstdint>

// The bank's page size: 256, 512, 1024 or 2048; 0 for a bank that is absent,
// blank or unreadable. *bad, when given, is set to 1 for the last of these
// ("Bad cartridge": data that repeats at no span) and to 0 otherwise.
std::uint16_t analyse_bank(std::uint16_t bank, int* bad = nullptr);
