#include "cart/image_file.h"

#include <cstring>

namespace {

// Text into a zero-filled field; a text that fills the field has no zero.
void put_text(char* field, std::size_t size, const char* text)
{
    std::size_t n = std::strlen(text);
    std::memcpy(field, text, n < size ? n : size);
}

}  // namespace

int OpenFile::close()
{
    if (!f_)
        return 1;
    // A full disk often shows only when the buffer is handed over, or at close.
    int ok = std::fflush(f_) == 0 && !std::ferror(f_);
    ok = std::fclose(f_) == 0 && ok;
    f_ = nullptr;
    return ok;
}

void build_image_header(ImageHeader* header, const char* name, const char* maker,
                        std::uint16_t bank0_page_size, std::uint16_t bank1_page_size)
{
    std::memset(header, 0, sizeof *header);
    std::memcpy(header->magic, "LYNX", 4);
    // A 32-character name fills its field; the maker's field follows directly.
    put_text(header->cartname, sizeof header->cartname, name);
    put_text(header->manuf, sizeof header->manuf, maker);
    put_u16(header->bank0_page_size, bank0_page_size);
    put_u16(header->bank1_page_size, bank1_page_size);
    put_u16(header->version, image_version);
}

HeaderCheck read_image_header(std::FILE* f, ImageHeader* header)
{
    if (std::fread(header, 1, sizeof *header, f) != sizeof *header)
        return HeaderCheck::short_read;
    // "LYNX" as zero-terminated text: the zero is the low byte of bank 0's
    // page size, which every valid size has.
    if (std::memcmp(header, "LYNX", 5) != 0)
        return HeaderCheck::bad_magic;
    if (get_u16(header->version) != image_version)
        return HeaderCheck::bad_version;
    return HeaderCheck::ok;
}

int read_image_page(std::FILE* f, std::uint8_t* buffer, std::uint16_t page_size)
{
    return std::fread(buffer, 1, page_size, f) == page_size;
}

int write_image_header(std::FILE* f, const ImageHeader& header)
{
    return std::fwrite(&header, sizeof header, 1, f) == 1;
}

int write_image_page(std::FILE* f, const std::uint8_t* buffer, std::uint16_t page_size)
{
    return std::fwrite(buffer, 1, page_size, f) == page_size;
}
