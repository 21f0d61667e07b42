#pragma once
// One image file taken apart for the report: its header, its length against
// the header's, and the sums of the whole file and of the data alone. The
// file is read through the image code that VERIFY uses, a page at a time.
// Bare ROM data (the .lyx form: the banks' pages with no header) is taken
// where the caller asks for it.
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
    bare_length,    // --compare: bare ROM data whose length is not the other file's data
};

// What the first look at an image finds.
struct ImageStart {
    ImageHeader header;
    std::uint64_t file_length;   // bytes in the file
    std::uint64_t image_length;  // bytes the header promises
    int error_number;            // errno of a failed open or read
    // Bare ROM data: no header (`header` is zeros), the whole file is the
    // data. Laid out for a comparison, it is given a header with the banks it
    // is taken in, and the lengths count that header as if it were there.
    int bare;
};

// 1 when length is the data of some pair of banks (256 pages of 0, 256, 512,
// 1024 or 2048 bytes each, not both absent): 64 KiB to 1 MiB, in 64 KiB
// steps but for 448K, 704K, 832K, 896K and 960K. The length does not tell
// the split (512K is one bank of 2048-byte pages or two of 1024); *bank0 and
// *bank1 receive the one with bank 0 the largest, one bank where one holds it.
int bare_layout(std::uint64_t length, std::uint16_t* bank0, std::uint16_t* bank1);

// Opens the plain file at path into `file` (a FIFO or device is refused
// without waiting on it), and reads and accepts its header. On ok the file
// stands at the first page. With take_bare, a file that does not begin with
// LYNX and has the length of bare ROM data is ok too, with start->bare set,
// image_length its length, and the file at its first byte.
ImageStatus start_image(const char* path, OpenFile* file, ImageStart* start, int take_bare = 0);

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
// is ok: the lengths tell it. Bare ROM data (with take_bare) has the same
// sums in both forms.
ImageStatus scan_image(const char* path, ImageScan* scan, int take_bare = 0);
