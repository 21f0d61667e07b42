#pragma once
// Reading and writing image files: the one place that knows how the header
// and the pages sit in a file. VERIFY and every other reader of images go
// through it.
#include <cstdint>
#include <cstdio>

#include "cart/image.h"

// An open file, closed when it goes out of scope unless close() already did.
class OpenFile {
public:
    OpenFile(const char* path, const char* mode) : f_(std::fopen(path, mode)) {}
    ~OpenFile() { close(); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    std::FILE* get() const { return f_; }
    explicit operator bool() const { return f_ != nullptr; }
    // 1 when everything written reached the system and the file closed cleanly.
    int close();

private:
    std::FILE* f_;
};

// The header with the name and maker (at most 32 and 16 characters) and
// both banks' page sizes, every other byte as the format fixes it.
void build_image_header(ImageHeader* header, const char* name, const char* maker,
                        std::uint16_t bank0_page_size, std::uint16_t bank1_page_size);

enum class HeaderCheck { ok, short_read, bad_magic, bad_version };
// Reads the 64 header bytes and applies the tests of a reader in their
// order: whole header, magic ("LYNX" with byte 4 zero), version 1.
HeaderCheck read_image_header(std::FILE* f, ImageHeader* header);

// One page of page_size bytes: 1 when it was read whole.
int read_image_page(std::FILE* f, std::uint8_t* buffer, std::uint16_t page_size);

// 1 when the header, or the page, was written whole.
int write_image_header(std::FILE* f, const ImageHeader& header);
int write_image_page(std::FILE* f, const std::uint8_t* buffer, std::uint16_t page_size);
