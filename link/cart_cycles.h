#pragma once
// Cartridge cycles on top of the shift link. A byte's address is the page
// latch (high part) and the box's address counter U5 (low part): the host
// clears the counter and steps it once after each byte, never sending a
// position. Bank 0 is bank 0; any other value is bank 1.
#include <cstdint>

void counter_reset();
void counter_step();
std::uint8_t cart_read_byte(std::uint16_t bank);
void cart_write_byte(std::uint16_t bank, std::uint8_t value);
// Loads the page latch, clears the counter, and reads count bytes of the
// bank into buffer in counter order, stepping the counter after every byte.
void cart_read_page(std::uint16_t bank, std::uint8_t page, std::uint16_t count, std::uint8_t* buffer);
