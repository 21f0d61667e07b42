#pragma once
// Reading and writing image files: the one place that knows how the header
// and the pages sit in a file (its layout and page sizes in cart/image.h).
// READ, VERIFY, pexaro-sim's --image and pexaro-info all go through it, and
// open every file they read with open_plain_file.
#include <cstdint>
#include <cstdio>

#include "cart/image.h"

// An open file, closed when it goes out of scope unless close() already did.
class OpenFile {
public:
    OpenFile() : f_(nullptr) {}
    OpenFile(const char* path, const char* mode) : f_(std::fopen(path, mode)) {}
    ~OpenFile() { close(); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    std::FILE* get() const { return f_; }
    explicit operator bool() const { return f_ != nullptr; }
    // 1 when everything written reached the system and the file closed cleanly.
    int close();
    // Takes over a stream opened elsewhere, closing the one it held.
    void adopt(std::FILE* f)
    {
        close();
        f_ = f;
    }

private:
    std::FILE* f_;
};

enum class PlainOpen { ok, cannot_open, not_plain };
// Opens a plain file for reading. A FIFO, a device or a directory is refused
// before anything waits on it: the open does not block, and the file's kind
// is looked at before the first read. errno says why an open failed; length,
// when given, receives the file's.
PlainOpen open_plain_file(const char* path, OpenFile* file, long long* length = nullptr);

// An image being written. Where the name is a regular file or does not exist
// yet, the bytes go to NAME.part beside it, and commit() renames that onto the
// name once it is written whole and closed; an earlier file of that name stays
// exactly as it was until then, whatever stops the run. A device, FIFO or other
// non-regular name is written directly, as before, and so is a name that
// stands for one of the process's own descriptors (/dev/stdout, /dev/fd/N).
// A symbolic link as the name is replaced by the new file; its target stays
// untouched. An existing file that may not be opened for writing is refused,
// as opening it for writing would be.
class ImageOutput {
public:
    explicit ImageOutput(const char* name);
    ~ImageOutput();                   // closes; an uncommitted NAME.part stays on disk
    ImageOutput(const ImageOutput&) = delete;
    ImageOutput& operator=(const ImageOutput&) = delete;
    explicit operator bool() const { return f_ != nullptr; }  // open?
    std::FILE* get() const { return f_; }
    int open_errno() const { return open_errno_; }  // why the open failed (0 when it did not)
    // 1 when everything reached the system, the file closed cleanly and now
    // stands under the name; 0 otherwise, with errno set.
    int commit();
    // Closes without committing and removes the temporary: the name stays as
    // it was (written directly, what was written stays). Nothing after commit().
    void discard();
    // The temporary beside the name; empty when the name is written directly
    // or the temporary is gone (committed or discarded).
    const char* temporary() const { return part_; }

private:
    static constexpr int name_size = 4096 + 8;
    std::FILE* f_ = nullptr;
    int open_errno_ = 0;
    char part_[name_size] = "";  // the temporary name; empty when written directly
    const char* name_;
};

// The header with the name and maker (at most 32 and 16 characters) and
// both banks' page sizes, every other byte as the format fixes it.
void build_image_header(ImageHeader* header, const char* name, const char* maker,
                        std::uint16_t bank0_page_size, std::uint16_t bank1_page_size);

// The tests of a reader, in their order. The magic is compared as the
// zero-terminated text "LYNX": the zero is byte 4, the low byte of bank 0's
// page size, which every valid size has.
enum class HeaderCheck {
    ok,
    short_read,     // fewer than 64 bytes
    bad_magic,      // it does not begin with "LYNX"
    unended_magic,  // "LYNX", then not the zero: bank 0's page size is none a bank has
    bad_version,    // not version 1
};
// Reads the 64 header bytes and applies the tests. The page sizes are the
// reader's to check (image_bad_bank): VERIFY compares them with the
// cartridge's instead.
HeaderCheck read_image_header(std::FILE* f, ImageHeader* header);

// One page of page_size bytes: 1 when it was read whole.
int read_image_page(std::FILE* f, std::uint8_t* buffer, std::uint16_t page_size);

// 1 when the header, or the page, was written whole.
int write_image_header(std::FILE* f, const ImageHeader& header);
int write_image_page(std::FILE* f, const std::uint8_t* buffer, std::uint16_t page_size);
