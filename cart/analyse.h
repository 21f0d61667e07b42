#pragma once
// Bank size analysis: reads 4096 bytes of a page and finds the shortest span
// after which they repeat, since a bank's ROM ignores the counter bits above
// its page size. Prints the "ANALYSE  : BANKn ..." line.
#include <cstdint>

// The bank's page size: 256, 512, 1024 or 2048; 0 for a bank that is absent,
// blank or unreadable. *bad, when given, is set to 1 for the last of these
// ("Bad cartridge": data that repeats at no span) and to 0 otherwise.
std::uint16_t analyse_bank(std::uint16_t bank, int* bad = nullptr);

// Reads count bytes of a page of the bank into buffer: 1, or 0 when the port
// failed (as port_failed() then says).
using PageReader = int (*)(std::uint16_t bank, std::uint8_t page, std::uint16_t count, std::uint8_t* buffer);
// The same analysis with its pages read by read (pexaro-dump reads them as
// page programs). When a read fails it stops and returns 0, *bad left 0.
std::uint16_t analyse_bank(std::uint16_t bank, PageReader read, int* bad = nullptr);
