/*
 * Opens an image, decides whether it has a header or is bare ROM data, and hashes it in one pass.
 * scan_image() relies on start_image() to check the header and leave the file at the first byte of
 * data. It then feeds the pages to two runs, one for the whole file and one for the data alone, or
 * hands bare data to scan_bare(), where one run serves both.
 */
#include "info/scan.h"

#include <cerrno>
#include <cstring>

int bare_layout(std::uint64_t length, std::uint16_t* bank0, std::uint16_t* bank1)
{
    if (length % pages_per_bank)
        return 0;
    const std::uint64_t both = length / pages_per_bank;  // the two page sizes' sum
    // For 384K the sum is 1536: 2048 is too large, and 1024 leaves 512, which is accepted. For
    // 448K the sum is 1792: 1024 leaves 768, no page size, and smaller sizes leave more than
    // themselves, so the length is refused.
    for (int i = int(sizeof page_sizes / sizeof page_sizes[0]) - 1; i >= 0; --i) {
        if (page_sizes[i] > both)
            continue;
        const std::uint64_t rest = both - page_sizes[i];
        // The first test also keeps the cast from cutting off high bits, as rest is then no larger
        // than a page size.
        if (rest <= page_sizes[i] && image_page_size_ok(std::uint16_t(rest))) {
            *bank0 = page_sizes[i];
            *bank1 = std::uint16_t(rest);
            return 1;
        }
    }
    return 0;
}

ImageStatus start_image(const char* path, OpenFile* file, ImageStart* start, int take_bare)
{
    start->bare = 0;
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
        // A failed read and a file that is too short both arrive here; only the stream's error
        // flag tells them apart.
        return std::ferror(file->get()) ? ImageStatus::read_error : ImageStatus::short_header;
    case HeaderCheck::bad_magic: {
        // Bare ROM data does not begin with LYNX, and has a length that banks give.
        std::uint16_t bank0 = 0, bank1 = 0;
        if (take_bare && bare_layout(start->file_length, &bank0, &bank1)) {
            // The header check has consumed the first bytes, which here are ROM data: the file
            // goes back to its start, and the header they were read into is cleared.
            std::rewind(file->get());
            std::memset(&start->header, 0, sizeof start->header);
            start->bare = 1;
            start->image_length = start->file_length;
            return ImageStatus::ok;
        }
        return ImageStatus::bad_magic;
    }
    // Not tried as bare data, even with take_bare.
    case HeaderCheck::unended_magic:
        return ImageStatus::bad_magic;
    case HeaderCheck::bad_version:
        return ImageStatus::bad_version;
    case HeaderCheck::ok:
        break;
    }
    // Has to come before the length is worked out from the page sizes.
    if (image_bad_bank(start->header) >= 0)
        return ImageStatus::bad_page_size;
    start->image_length = std::uint64_t(
        image_length(image_page_size(start->header, 0), image_page_size(start->header, 1)));
    return ImageStatus::ok;
}

namespace {

// The whole file is the data.
ImageStatus scan_bare(std::FILE* f, ImageScan* scan)
{
    HashRun run;
    std::uint8_t buffer[page_buffer_size];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        run.add(buffer, n);
    if (std::ferror(f)) {
        scan->start.error_number = errno;
        return ImageStatus::read_error;
    }
    if (!run.finish(&scan->whole))
        return ImageStatus::hash_failed;
    scan->data = scan->whole;
    // What was read, should the file have changed since it was measured.
    scan->start.file_length = scan->start.image_length = scan->whole.size;
    return ImageStatus::ok;
}

}  // namespace

ImageStatus scan_image(const char* path, ImageScan* scan, int take_bare)
{
    OpenFile file;
    ImageStatus status = start_image(path, &file, &scan->start, take_bare);
    if (status != ImageStatus::ok)
        return status;
    if (scan->start.bare)
        return scan_bare(file.get(), scan);
    const ImageStart& start = scan->start;
    HashRun whole;
    HashRun data;
    // The file already stands past the header, so its bytes are hashed from the copy in memory.
    whole.add(reinterpret_cast<const std::uint8_t*>(&start.header), sizeof start.header);

    std::uint8_t page[page_buffer_size];
    // The file offset of the next page, needed to work out how much of a cut-off page is real.
    std::uint64_t at = image_header_size;
    const std::uint16_t sizes[2] = {image_page_size(start.header, 0), image_page_size(start.header, 1)};
    int ended = 0;
    for (int bank = 0; bank < 2 && !ended; ++bank) {
        // A page size of 0 marks an absent bank, which is passed over.
        for (int p = 0; p < pages_per_bank && sizes[bank] && !ended; ++p) {
            std::size_t got = sizes[bank];
            if (!read_image_page(file.get(), page, sizes[bank])) {
                // The file ends inside this page; what came of it is in page[].
                ended = 1;
                // If the file ends 100 bytes into a page, file_length - at is 100 and only those
                // bytes are hashed. The limit below keeps got within the page if the measured
                // length allows more.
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
    // Checked once for all the reads above: a page lost to a read error also sets ended, and this
    // is where it is told from a short file.
    if (std::ferror(file.get())) {
        scan->start.error_number = errno;
        return ImageStatus::read_error;
    }
    if (!whole.finish(&scan->whole) || !data.finish(&scan->data))
        return ImageStatus::hash_failed;
    // What was read, should the file have changed since it was measured.
    scan->start.file_length = scan->whole.size;
    // image_length keeps the header's promise, so the report can still compare the two.
    return ImageStatus::ok;
}
