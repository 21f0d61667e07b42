#pragma once
// The image file: a 64-byte header, then the 256 pages of bank 0 and the 256
// pages of bank 1, each page page_size bytes in counter order. A bank of page
// size 0 has no pages in the file. Nothing follows the last page.
#include <cstddef>
#include <cstdint>

constexpr int pages_per_bank = 256;
constexpr int image_header_size = 64;
constexpr std::uint16_t image_version = 1;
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

// The file's length that a header with these page sizes promises.
inline long image_length(std::uint16_t bank0_page_size, std::uint16_t bank1_page_size)
{
    return image_header_size + long(pages_per_bank) * (bank0_page_size + bank1_page_size);
}
