#pragma once
// The cartridge in the emulated box: two banks of plain data. A bank's ROM is
// 256 pages; its page size is its size / 256, from 256 to 4096 bytes and a
// power of two. An empty ROM is an absent bank, which reads 0xFF throughout.
// A bank's ROM uses only as many low counter bits as its page has bytes, so
// reading on past the page size mirrors the page.
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr std::size_t rom_pages = 256;
constexpr std::uint32_t min_rom_page_size = 256;
constexpr std::uint32_t max_rom_page_size = 4096;  // a 1 MiB bank: more than the analysis can size

struct Cartridge {
    std::vector<std::uint8_t> rom[2];  // bank 0 and bank 1; empty: absent
};

// 1 when a ROM of this many bytes is a bank the box can hold (0: absent is
// also accepted by make_cartridge, not here).
inline int rom_size_ok(std::size_t size)
{
    const std::size_t page = size / rom_pages;
    return size % rom_pages == 0 && page >= min_rom_page_size && page <= max_rom_page_size &&
           (page & (page - 1)) == 0;
}

inline std::uint32_t rom_page_size(const std::vector<std::uint8_t>& rom)
{
    return std::uint32_t(rom.size() / rom_pages);
}

// Where in its ROM a bank finds the byte at (page, counter).
inline std::uint32_t rom_address(std::uint32_t page_size, std::uint8_t page, std::uint32_t counter)
{
    return page * page_size + (counter & (page_size - 1));
}

inline std::uint8_t cartridge_byte(const Cartridge& cart, int bank, std::uint8_t page, std::uint32_t counter)
{
    const std::vector<std::uint8_t>& rom = cart.rom[bank];
    if (rom.empty())
        return 0xff;
    return rom[rom_address(rom_page_size(rom), page, counter)];
}

// A cartridge of these ROMs (empty: that bank is absent). 0, with the
// cartridge left empty, when a ROM's size is none a bank has.
int make_cartridge(Cartridge& cart, std::vector<std::uint8_t> rom0, std::vector<std::uint8_t> rom1 = {});

// The built-in cartridge: bank 0 of 256 KiB of fixed pseudo-random bytes (the
// same every run), bank 1 absent.
Cartridge demo_cartridge();

// Loading from files. Each returns 1, or 0 with a message in err (what is
// wrong and what is accepted, without the file's name).
// A raw ROM for one bank: the whole file.
int load_rom_file(const char* path, std::vector<std::uint8_t>& rom, char* err, std::size_t err_size);
// Both banks from an image file, read through the image module
// (cart/image_file.h): the header of version 1, then bank 0's 256 pages and
// bank 1's. A page size may be any the box holds, 4096 included; 0 is an
// absent bank. Bytes after the last page are ignored.
int load_image_file(const char* path, Cartridge& cart, char* err, std::size_t err_size);
