#include "info/scan.h"

#include <cerrno>

ImageStatus start_image(const char* path, OpenFile* file, ImageStart* start)
{
    long long length = 0;
    switch (open_plain_file(path, file, &length)) {
    case PlainOpen::ok:
        break;
    case PlainOpen::cannot_open:
        start->error_number = errno;
        return ImageStatus::cannot_open;
    case PlainOpen::not_plain:
        return ImageStatus::not_regular;
    }
    start->file_length = std::uint64_t(length);
    switch (read_image_header(file->get(), &start->header)) {
    case HeaderCheck::short_read:
        start->error_number = errno;
        return std::ferror(file->get()) ? ImageStatus::read_error : ImageStatus::short_header;
    case HeaderCheck::bad_magic:
    case HeaderCheck::unended_magic:
        return ImageStatus::bad_magic;
    case HeaderCheck::bad_version:
        return ImageStatus::bad_version;
    case HeaderCheck::ok:
        break;
    }
    if (image_bad_bank(start->header) >= 0)
        return ImageStatus::bad_page_size;
    start->image_length = std::uint64_t(
        image_length(image_page_size(start->header, 0), image_page_size(start->header, 1)));
    return ImageStatus::ok;
}

ImageStatus scan_image(const char* path, ImageScan* scan)
{
    OpenFile file;
    ImageStatus status = start_image(path, &file, &scan->start);
    if (status != ImageStatus::ok)
        return status;
    const ImageStart& start = scan->start;
    HashRun whole;
    HashRun data;
    whole.add(reinterpret_cast<const std::uint8_t*>(&start.header), sizeof start.header);

    std::uint8_t page[page_buffer_size];
    std::uint64_t at = image_header_size;
    const std::uint16_t sizes[2] = {get_u16(start.header.bank0_page_size),
                                    get_u16(start.header.bank1_page_size)};
    int ended = 0;
    for (int bank = 0; bank < 2 && !ended; ++bank) {
        for (int p = 0; p < pages_per_bank && sizes[bank] && !ended; ++p) {
            std::size_t got = sizes[bank];
            if (!read_image_page(file.get(), page, sizes[bank])) {
                // The file ends inside this page; what came of it is in page[].
                ended = 1;
                got = start.file_length > at ? std::size_t(start.file_length - at) : 0;
                if (got > sizes[bank])
                    got = sizes[bank];
            }
            whole.add(page, got);
            data.add(page, got);
            at += got;
        }
    }
    // Bytes after the last page belong to the file, not to the cartridge.
    for (std::size_t n; !ended && (n = std::fread(page, 1, sizeof page, file.get())) > 0;)
        whole.add(page, n);
    if (std::ferror(file.get())) {
        scan->start.error_number = errno;
        return ImageStatus::read_error;
    }
    if (!whole.finish(&scan->whole) || !data.finish(&scan->data))
        return ImageStatus::hash_failed;
    // What was read, should the file have changed since it was measured.
    scan->start.file_length = scan->whole.size;
    return ImageStatus::ok;
}
