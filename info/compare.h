#pragma once
// Two images of the same cartridge read side by side, a page of each at a
// time, through the image code that VERIFY uses. Every differing byte is
// tallied by the things that tell a box fault from a cartridge fault: its
// data bits, its address bits, its page and its place in the page.
#include <cstdint>
#include <cstdio>

#include "info/scan.h"

constexpr int counter_bits_max = 11;  // 2048-byte pages
constexpr int page_bits = 8;
constexpr int address_bits_max = counter_bits_max + page_bits;
constexpr int first_kept = 4;

struct BankTally {
    std::uint16_t page_size[2];  // in A and in B; the bank is compared when they agree
    int counter_bits;            // log2 of the page size: the counter bits the bank uses
    int pages_compared;          // pages that both files hold whole
    std::uint64_t differing;
    std::uint64_t by_xor[256];           // differing bytes by A xor B
    std::uint64_t fell[8];               // the bit is 1 in A and 0 in B
    std::uint64_t rose[8];               // 0 in A, 1 in B
    std::uint64_t ones[2][8];            // compared bytes with the bit set, in A and in B
    std::uint64_t with_address_bit[address_bits_max];  // differing bytes with the bit set
    // Differing bytes equal, in A or in B, to the byte whose offset differs
    // in just that counter bit: what a stuck counter line leaves.
    std::uint64_t mirrored[2][counter_bits_max];
    std::uint32_t page_differing[pages_per_bank];
    std::uint32_t page_crc[2][pages_per_bank];
    int last_offset;  // the highest offset in its page of a differing byte
    // In A and in B, the bank address just after the last byte that is not
    // 0xFF, and after the last that is not 0x00 (0: the bank is all of it):
    // where a run to the end of the bank begins, as a cartridge that lost
    // contact leaves.
    std::uint32_t ff_from[2], zero_from[2];
    // Where the first differing bytes stand, for a bank with only a few.
    std::uint16_t first_page[first_kept], first_offset[first_kept];
};

struct Comparison {
    ImageStart start[2];
    BankTally bank[2];
};

// Called for every differing byte, in file order, when listing is asked for.
typedef void (*DiffSink)(void* context, int bank, int page, int offset, std::uint8_t a,
                         std::uint8_t b);

// ok when both files were read to the end of what they hold; otherwise the
// status of the file *failed (0 for A, 1 for B). Either may be bare ROM
// data, read in the other's banks (bare_length when its length is not the
// other's data), or, both bare, in those bare_layout gives their length.
ImageStatus compare_images(const char* path_a, const char* path_b, Comparison* c, int* failed,
                           DiffSink sink, void* context);

// The same for two streams that stand at their first page, their starts in
// c->start already read (an image made in memory, a bare ROM given a header).
ImageStatus compare_started(std::FILE* const* files, Comparison* c, int* failed, DiffSink sink,
                            void* context);

// The bank's address of a byte: its page above its offset.
inline std::uint32_t bank_address(const BankTally& t, int page, int offset)
{
    return std::uint32_t(page) << t.counter_bits | std::uint32_t(offset);
}
