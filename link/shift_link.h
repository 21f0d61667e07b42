#pragma once
// The shift link: every exchange with the box is built from these four
// operations, each a fixed sequence of data-register writes (and, for
// shift-in, status-register reads). None of them waits, checks or fails.
#include <cstdint>

// Data register bits.
constexpr std::uint8_t idle = 0x80;             // bit 7 is set in every write
constexpr std::uint8_t control_strobe = 0x01;   // control latch takes chain byte 1
constexpr std::uint8_t serial_data = 0x02;
constexpr std::uint8_t shift_clock = 0x04;      // the chain moves on the rising edge
constexpr std::uint8_t write_data_strobe = 0x08; // write latch takes chain byte 3
constexpr std::uint8_t write_pulse = 0x10;
constexpr std::uint8_t read_strobe = 0x20;      // held for two writes
constexpr std::uint8_t page_strobe = 0x40;      // page latch takes chain byte 2

// Status register bit 7 (Busy, which the port shows inverted) is the far end
// of the chain: a 0 there is a 1 bit.
constexpr std::uint8_t serial_input = 0x80;

// Control latch bits.
constexpr std::uint8_t bank0_select = 0x01;     // bank 0 selected while low
constexpr std::uint8_t bank1_select = 0x02;     // bank 1 selected while low
constexpr std::uint8_t write_cycle = 0x04;
constexpr std::uint8_t counter_clock = 0x40;    // low then high: counter + 1
constexpr std::uint8_t counter_clear = 0x80;    // high then low: counter = 0
// Both banks deselected, counter clock high, counter reset low.
constexpr std::uint8_t control_latch_start = 0x43;

// The host's copy of the box's control latch: the last value loaded.
extern std::uint8_t control_latch;

void pexaro_shift_out_byte(std::uint8_t value);
std::uint8_t pexaro_shift_in_byte();
void pexaro_write_control(std::uint8_t value);
void pexaro_write_page(std::uint8_t page);
