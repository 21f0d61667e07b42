#pragma once
// One image file taken apart for the report: its header, its length against
// the header's, and the sums of the whole file and of the data alone. The
// file is read through the image code that VERIFY uses, a page at a time.
#include <cstdint>

#include "cart/image.h"
#include "cart/image_file.h"
#include "info/hashes.h"

enum class ImageStatus {
    ok,
    cannot_open,    // error_number says why
    not_regular,    // a directory or a device
    short_header,   // fewer than 64 bytes
    bad_magic,
    bad_version,
    bad_page_size,  // a bank's page size is none a cartridge has
    read_error,     // the system failed a read; error_number says why
    hash_failed,    // the hash library refused
};

// What the first look at an image finds.
struct ImageStart {
    ImageHeader header;
    std::uint64_t file_length;   // bytes in the file
    std::uint64_t image_length;  // bytes the header promises
    int error_number;            // errno of a failed open or read
};

// Opens the plain file at path into `file` (a FIFO or device is refused
// without waiting on it), and reads and accepts its header. On ok the file
// stands at the first page.
ImageStatus start_image(const char* path, OpenFile* file, ImageStart* start);

// Bytes of data the header promises (the file without its header).
inline std::uint64_t data_length(const ImageStart& s)
{
    return s.image_length - image_header_size;
}

struct ImageScan {
    ImageStart start;
    Digests whole;  // every byte of the file
    Digests data;   // the banks' pages, as far as the file holds them
};

// Reads the whole file once. A file shorter or longer than its header says
// is ok: the lengths tell it.
ImageStatus scan_image(const char* path, ImageScan* scan);
