#pragma once
// Before the fast read cycle is trusted on a box, sample pages of each
// present bank are read with both cycles. The fast cycle relies on the read
// strobe leaving the rest of the chain as it was and on the counter stepping
// while a bank is selected; a box where either fails reads the counter's
// first byte again and again, or bytes from the wrong places. So the samples
// are pages whose bytes are not all one value (such a page shows a stuck or
// wandering counter): the first such page from page 0 up (the page the
// analysis sized the bank on) and the first from page 255 down (all the page
// latch's lines high), each read whole, so every counter step of the page is
// taken. When both banks have one page size the pages are also read with
// both banks at once (read_page_pair_program), which relies on the same two
// things.
#include <cstddef>
#include <cstdint>

// Pages tried from each end for one whose bytes are not all alike.
constexpr int sample_search = 9;

// 1 when both cycles read the sample pages of each present bank (page size
// not 0) byte for byte the same, 0 when not (what differed written into why:
// "bank B page P: N of S bytes differ, the first at offset O (fast XX,
// faithful YY)", or "both banks XX" where the pair read differed), -1 when
// the port failed.
int fast_cycle_agrees(std::uint16_t bank0_page_size, std::uint16_t bank1_page_size, char* why,
                      std::size_t why_size);
