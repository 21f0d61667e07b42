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
