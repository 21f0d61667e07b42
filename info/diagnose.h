#pragma once
// What the pattern of differences between two dumps of one cartridge says
// about the box or the cartridge: a stuck data line, a stuck address line,
// a few bad pages, the start of every page, a cartridge that lost contact,
// or noise.
#include <cstdint>

#include "info/compare.h"

enum class FindingKind {
    page_sizes_differ,  // the bank was not compared
    file_short,         // file: its data ends early
    data_bit,           // bit: the data line; value: what the bad read saw
    address_bit,        // bit: the bank address bit; value: what the line was stuck at
    few_bytes,          // too few differing bytes for a pattern
    few_pages,          // pages: those that differ, each in many bytes
    page_start,         // span: the differences lie in the first span bytes of a page
    lost_contact,       // file reads value from address to the end of the bank (or file)
    scattered,          // none of the above
};

constexpr int listed_pages_max = 8;

struct Finding {
    FindingKind kind;
    int bank;
    // 0 for A, 1 for B: the file read with the fault (for data_bit, the one
    // whose bit reads value in every byte); -1 when the pattern cannot tell.
    int file;
    int bit;
    int value;
    std::uint64_t count;     // bytes that show it
    std::uint64_t of;        // bytes it could show in
    int span;
    int pages;               // pages that differ
    int page[listed_pages_max];
    std::uint32_t address;   // lost_contact: the bank address where the run begins
    int to_file_end;         // lost_contact: the run goes on through bank 1 to the file's end
};

constexpr int findings_max = 2 * (8 + address_bits_max + 2) + 2;

// Fills f[] with what c shows, at most findings_max; returns how many.
int diagnose(const Comparison& c, Finding* f);
