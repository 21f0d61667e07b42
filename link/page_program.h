#pragma once
// A page of cartridge reads as one port program: the page's writes and read
// slots are built whole (its writes never depend on what it reads), the port
// runs them in one go, and the readings are decoded into bytes afterwards.
// A port with a cost per call (a USB adapter) can so take a page in one
// transfer; ppdev and the emulated box run it access by access.
//
// Two cycles build the program:
//   faithful  exactly the accesses of cart_read_page (they are recorded from
//             it), 116 a byte;
//   fast      the bank stays selected while the counter steps, and the clocks
//             that bring a byte out also shift in the next control values.
//             It keeps every margin of the faithful sequences, but relies on
//             two things the faithful cycle does not: that the read strobe
//             leaves the rest of the chain as it was, and that the counter
//             steps while a bank is selected (see cart/cycle_check.h).
// Both leave the control latch as they found it.
#include <cstddef>
#include <cstdint>

enum class Cycle { faithful, fast };

// The most bytes one page program reads: the analysis's 4096-byte sample.
constexpr std::uint16_t page_program_max_count = 4096;

// Reads count bytes (at most page_program_max_count) of one page of the bank
// into buffer, in counter order, as one port program. 1 when the port took
// the program, 0 when it failed on the way (port_failed() then says so) or
// count is too large; the buffer is then undefined.
int read_page_program(Cycle cycle, std::uint16_t bank, std::uint8_t page, std::uint16_t count,
                      std::uint8_t* buffer);

// The port accesses of such a page, for the report: a page's program has the
// same length whatever the page and the data.
std::size_t page_program_accesses(Cycle cycle, std::uint16_t bank, std::uint16_t count);

// Both banks' bytes of one page at once, count of each, with the fast cycle
// (for banks of one page size): 27 accesses a byte where one bank alone
// costs 39 (bank 0) or 43 (bank 1), so a reader of a whole cartridge whose
// banks have one page size reads each page of both with it. It relies on
// the same two things as the fast cycle, the counter stepping as the select
// moves from bank 1 to bank 0; fast_cycle_agrees checks it too when the
// banks' page sizes are equal.
// 1, or 0 as for read_page_program.
int read_page_pair_program(std::uint8_t page, std::uint16_t count, std::uint8_t* bank0, std::uint8_t* bank1);
std::size_t page_pair_program_accesses(std::uint16_t count);

// read_page_program with the faithful cycle, in the shape of a page reader.
int read_page_faithful(std::uint16_t bank, std::uint8_t page, std::uint16_t count, std::uint8_t* buffer);
