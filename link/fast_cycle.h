#pragma once
// The fast read cycle. The selected bank stays selected for the whole page,
// and the counter steps with two control loads a byte (clock low, then high)
// whose bits are shifted in by the same clocks that bring the byte out of
// the chain. It keeps the faithful sequences' margins: the read strobe two
// writes, four writes after a control load before it, each data bit set one
// write before its rising clock, each strobe raised from and dropped to the
// idle value, control bits 2 to 5 as they are, never both banks selected.
#include <cstdint>

// The accesses of one page of count bytes: loads the page latch, clears the
// counter, selects the bank, reads count bytes, and loads the control latch
// back to what it was. Meant to be recorded into a port program (its status
// reads are the read slots that link/page_program.cpp decodes, eight a byte,
// most significant bit first); run directly, it reads and drops the bytes.
void fast_cycle_page(std::uint16_t bank, std::uint8_t page, std::uint16_t count);

// The same for both banks at once, for banks of one page size: each counter
// value is read from bank 0 and then from bank 1, the select moving from one
// bank to the other with each control load, and the counter stepping as bank
// 0 is selected again. Its read slots are bank 0's byte, then bank 1's, for
// each counter value.
void fast_cycle_pair_page(std::uint8_t page, std::uint16_t count);
