/*
 * Fills the two banks of a cartridge from vectors, a fixed generator, a raw ROM file or an image
 * file. Both file loaders get the size from open_plain and check it before they allocate a bank or
 * read its bytes, and a failure leaves its message in err. load_image_file builds a local
 * cartridge and hands it over only when complete, while load_rom_file reads straight into the
 * caller's vector, which may hold a partly read bank after a failure.
 */
#include "sim/cartridge.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cart/image_file.h"

namespace {

const char accepted_sizes[] =
    "a bank is 256 pages of 256, 512, 1024, 2048 or 4096 bytes (64 KiB to 1 MiB)";

// Opens a plain file and tells its size; 0 with a message when it cannot.
// A FIFO or device is refused before anything waits on it.
int open_plain(const char* path, OpenFile* in, long& size, char* err, std::size_t err_size)
{
    long long length = 0;
    switch (open_plain_file(path, in, &length)) {
    case PlainOpen::ok:
        size = long(length);
        return 1;
    case PlainOpen::cannot_open:
        std::snprintf(err, err_size, "cannot open: %s", std::strerror(errno));
        return 0;
    case PlainOpen::not_plain:
        std::snprintf(err, err_size, "not a plain file");
        return 0;
    }
    return 0;
}

int read_failed(const OpenFile& in, char* err, std::size_t err_size)
{
    // Call this straight after the failed read, while errno still holds its cause. With no stream
    // error set, the short count means end of file.
    std::snprintf(err, err_size, "read failed: %s",
                  std::ferror(in.get()) ? std::strerror(errno) : "the file ended early");
    return 0;
}

int read_exactly(const OpenFile& in, std::uint8_t* to, std::size_t n, char* err, std::size_t err_size)
{
    if (n && std::fread(to, 1, n, in.get()) != n)
        return read_failed(in, err, err_size);
    return 1;
}

// The box holds a bank of 4096-byte pages too, which no analysis can size:
// an image may give it one.
int box_page_size_ok(std::uint16_t page_size)
{
    // The product is formed in size_t: 4096 * 256 is 1048576, the largest bank, while 768 fails as
    // no power of two.
    return page_size == 0 || rom_size_ok(std::size_t(page_size) * rom_pages);
}

}  // namespace

int make_cartridge(Cartridge& cart, std::vector<std::uint8_t> rom0, std::vector<std::uint8_t> rom1)
{
    // Cleared before the checks, so a refused size leaves both banks absent. The ROMs came in by
    // value and are not affected.
    cart = Cartridge();
    if ((!rom0.empty() && !rom_size_ok(rom0.size())) || (!rom1.empty() && !rom_size_ok(rom1.size())))
        return 0;
    cart.rom[0] = std::move(rom0);
    cart.rom[1] = std::move(rom1);
    return 1;
}

Cartridge demo_cartridge()
{
    Cartridge cart;
    cart.rom[0].resize(1024 * rom_pages);
    std::uint32_t x = 0x5eed1e55;  // xorshift32: the same bytes every run
    for (std::uint8_t& b : cart.rom[0]) {
        // A non-zero xorshift state never becomes zero, so the sequence cannot get stuck. Changing
        // the seed or a shift changes the whole demo ROM.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = std::uint8_t(x >> 24);
    }
    return cart;
}

int load_rom_file(const char* path, std::vector<std::uint8_t>& rom, char* err, std::size_t err_size)
{
    OpenFile in;
    long size = 0;
    if (!open_plain(path, &in, size, err, err_size))
        return 0;
    // An empty file is refused here, since 0 / 256 is below the smallest page size, although
    // make_cartridge takes an empty vector as an absent bank.
    if (!rom_size_ok(std::size_t(size))) {
        std::snprintf(err, err_size, "%ld bytes is no bank's size: %s", size, accepted_sizes);
        return 0;
    }
    rom.resize(std::size_t(size));
    return read_exactly(in, rom.data(), rom.size(), err, err_size);
}

int load_image_file(const char* path, Cartridge& cart, char* err, std::size_t err_size)
{
    OpenFile in;
    long size = 0;
    if (!open_plain(path, &in, size, err, err_size))
        return 0;
    ImageHeader h;
    if (size < image_header_size) {
        std::snprintf(err, err_size, "not a cartridge image: %ld bytes, shorter than the %d-byte header",
                      size, image_header_size);
        return 0;
    }
    switch (read_image_header(in.get(), &h)) {
    case HeaderCheck::short_read:
        return read_failed(in, err, err_size);
    case HeaderCheck::bad_magic:
        std::snprintf(err, err_size, "not a cartridge image: it does not begin with LYNX");
        return 0;
    case HeaderCheck::bad_version:
        std::snprintf(err, err_size, "image version %u; only version 1 exists",
                      unsigned(get_u16(h.version)));
        return 0;
    case HeaderCheck::unended_magic:  // bank 0's page size, told below
    case HeaderCheck::ok:
        break;
    }
    const std::uint16_t ps[2] = {image_page_size(h, 0), image_page_size(h, 1)};
    for (int b = 0; b < 2; ++b)
        if (!box_page_size_ok(ps[b])) {
            std::snprintf(err, err_size,
                          "not a cartridge image: bank %d's page size is %u (0 for an absent bank, "
                          "or 256, 512, 1024, 2048 or 4096)",
                          b, unsigned(ps[b]));
            return 0;
        }
    const long need = image_length(ps[0], ps[1]);
    if (size < need) {
        std::snprintf(err, err_size, "cut short: its page sizes need %ld bytes, the file has %ld", need, size);
        return 0;
    }
    Cartridge c;
    for (int b = 0; b < 2; ++b) {
        c.rom[b].resize(std::size_t(ps[b]) * rom_pages);
        // Page p starts at p * ps[b], so page 3 of 512-byte pages goes to offset 1536. The ps[b]
        // test ends the loop at once for an absent bank, whose empty vector must not be indexed.
        for (std::size_t p = 0; ps[b] && p < rom_pages; ++p)
            if (!read_image_page(in.get(), &c.rom[b][p * ps[b]], ps[b]))
                return read_failed(in, err, err_size);
    }
    cart = std::move(c);
    return 1;
}
