#pragma once
// The image file: a 64-byte header, then the 256 pages of bank 0 and the 256
// pages of bank 1, each page page_size bytes in counter order. A bank of page
// size 0 has no pages in the file. Nothing follows the last page.
#include <cstddef>
#include <cstdint>

constexpr int pages_per_bank = 256;
constexpr int image_header_size = 64;
constexpr std::uint16_t image_version = 1;
constexpr char image_magic[4] = {'L', 'Y', 'N', 'X'};
// The page sizes a bank has, smallest first: banks of 64K, 128K, 256K and
// 512K. A bank of page size 0 is absent.
constexpr std::uint16_t page_sizes[] = {256, 512, 1024, 2048};
// Room for any page a reader meets: twice the largest page size, 2048.
constexpr int page_buffer_size = 4096;

// Every number is 16-bit little-endian, kept as bytes so the layout is the
// file's on any host.
struct ImageHeader {
    char magic[4];                     // "LYNX"; byte 4 (low byte of bank 0's size) is always 0
    std::uint8_t bank0_page_size[2];
    std::uint8_t bank1_page_size[2];
    std::uint8_t version[2];
    char cartname[32];                 // zero-filled; 32 characters fill it with no zero
    char manuf[16];
    std::uint8_t reserved[6];
};
static_assert(sizeof(ImageHeader) == image_header_size, "the header is 64 bytes");

inline std::uint16_t get_u16(const std::uint8_t f[2])
{
    return std::uint16_t(f[0] | f[1] << 8);
}

inline void put_u16(std::uint8_t f[2], std::uint16_t v)
{
    f[0] = std::uint8_t(v);
    f[1] = std::uint8_t(v >> 8);
}

// 1 for 0 (an absent bank) and for each of page_sizes.
inline int image_page_size_ok(std::uint16_t page_size)
{
    if (page_size == 0)
        return 1;
    for (std::uint16_t s : page_sizes)
        if (page_size == s)
            return 1;
    return 0;
}

// The page size the header gives bank 0, or (any other bank) bank 1.
inline std::uint16_t image_page_size(const ImageHeader& header, int bank)
{
    return get_u16(bank == 0 ? header.bank0_page_size : header.bank1_page_size);
}

// The first bank whose page size is none a bank has; -1 when both are good.
inline int image_bad_bank(const ImageHeader& header)
{
    for (int bank = 0; bank < 2; ++bank)
        if (!image_page_size_ok(image_page_size(header, bank)))
            return bank;
    return -1;
}

// The file's length that a header with these page sizes promises.
inline long image_length(std::uint16_t bank0_page_size, std::uint16_t bank1_page_size)
{
    return image_header_size + long(pages_per_bank) * (bank0_page_size + bank1_page_size);
}
