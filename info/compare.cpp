/*
 * Compares two cartridge images page by page and gathers statistics on how they differ.
 * compare_images opens both files, gives bare ROM data a made-up header, and hands over to
 * compare_started, which can also be called directly with c->start filled and both files at the
 * start of their data. Pages are read in step, and each pair that is whole and of one size goes
 * through tally_page, which passes every differing byte to tally_byte and then to the sink.
 */
#include "info/compare.h"

#include <cerrno>
#include <cstring>

#include <zlib.h>

namespace {

int log2_of(std::uint16_t size)
{
    // Counts the shifts down to 1: 512 gives 9. Both 0 and 1 give 0.
    int n = 0;
    while (size > 1) {
        size >>= 1;
        ++n;
    }
    return n;
}

void tally_byte(BankTally* t, int page, int offset, const std::uint8_t* a, const std::uint8_t* b)
{
    std::uint8_t x = a[offset] ^ b[offset];
    // Tested before the count goes up, so differing is also the next free index; later differences
    // are counted but not listed.
    if (t->differing < first_kept) {
        t->first_page[t->differing] = std::uint16_t(page);
        t->first_offset[t->differing] = std::uint16_t(offset);
    }
    ++t->differing;
    ++t->by_xor[x];
    ++t->page_differing[page];
    if (offset > t->last_offset)
        t->last_offset = offset;
    for (int bit = 0; bit < 8; ++bit) {
        if (!(x >> bit & 1))
            continue;
        // A bit set in a but not in b fell, the reverse rose: 0x0f against 0x05 has bits 1 and 3
        // fallen.
        if (a[offset] >> bit & 1)
            ++t->fell[bit];
        else
            ++t->rose[bit];
    }
    std::uint32_t address = bank_address(*t, page, offset);
    // Counts the differences whose address has this bit set; a count equal to differing means that
    // all of them do.
    for (int bit = 0; bit < t->counter_bits + page_bits; ++bit)
        t->with_address_bit[bit] += address >> bit & 1;
    for (int bit = 0; bit < t->counter_bits; ++bit) {
        // The shift binds first: offset 5 with bit 2 gives twin 1. With a power-of-two page size
        // the twin stays inside the page.
        int twin = offset ^ 1 << bit;
        t->mirrored[0][bit] += a[offset] == a[twin];
        t->mirrored[1][bit] += b[offset] == b[twin];
    }
}

// Moves *from past the page's last byte that is not `value`, if it has one.
void run_start(std::uint32_t* from, const BankTally& t, int page, const std::uint8_t* bytes,
               int size, std::uint8_t value)
{
    for (int o = size - 1; o >= 0; --o) {
        // Pages come in rising order, so a later page overrides an earlier one and a page filled
        // with value changes nothing. In the end *from is where the closing run of value begins
        // among the pages tallied.
        if (bytes[o] != value) {
            *from = bank_address(t, page, o) + 1;
            return;
        }
    }
}

void tally_page(BankTally* t, int page, const std::uint8_t* a, const std::uint8_t* b, int size,
                int bank, DiffSink sink, void* context)
{
    const std::uint8_t* both[2] = {a, b};
    // These figures cover every compared page, so they are gathered before equal pages return
    // early.
    for (int f = 0; f < 2; ++f) {
        run_start(&t->ff_from[f], *t, page, both[f], size, 0xff);
        run_start(&t->zero_from[f], *t, page, both[f], size, 0x00);
        t->page_crc[f][page] = std::uint32_t(crc32(0L, both[f], uInt(size)));
        for (int o = 0; o < size; ++o)
            for (int bit = 0; bit < 8; ++bit)
                t->ones[f][bit] += both[f][o] >> bit & 1;
    }
    if (std::memcmp(a, b, std::size_t(size)) == 0)
        return;
    for (int o = 0; o < size; ++o) {
        if (a[o] == b[o])
            continue;
        tally_byte(t, page, o, a, b);
        if (sink)
            sink(context, bank, page, o, a[o], b[o]);
    }
}

// Bare ROM data takes the banks of the image it is compared with, whose
// data must have its length; two bare files of one length take the layout
// bare_layout picks. Either way both files are read in the same banks.
ImageStatus lay_out_bare(Comparison* c, int* failed)
{
    ImageStart* s = c->start;
    if (!s[0].bare && !s[1].bare)
        return ImageStatus::ok;
    std::uint16_t size[2] = {0, 0};
    std::uint64_t length = 0;
    if (s[0].bare && s[1].bare) {
        bare_layout(s[0].file_length, &size[0], &size[1]);
        length = s[0].file_length;
    } else {
        // Exactly one file is bare here: if it is the first, the index is 1 and picks the second,
        // otherwise 0.
        const ImageStart& image = s[s[0].bare];
        size[0] = image_page_size(image.header, 0);
        size[1] = image_page_size(image.header, 1);
        length = data_length(image);
    }
    for (int f = 0; f < 2; ++f) {
        // With two bare files the length is the first one's, so a mismatch is reported against the
        // second.
        if (s[f].bare && s[f].file_length != length) {
            *failed = f;
            return ImageStatus::bare_length;
        }
    }
    for (int f = 0; f < 2; ++f) {
        if (!s[f].bare)
            continue;
        build_image_header(&s[f].header, "", "", size[0], size[1]);
        // Counts the header the file does not have, so that lengths compare like those of a real
        // image: 65536 becomes 65600.
        s[f].file_length += image_header_size;
        s[f].image_length = std::uint64_t(image_length(size[0], size[1]));
    }
    return ImageStatus::ok;
}

}  // namespace

ImageStatus compare_images(const char* path_a, const char* path_b, Comparison* c, int* failed,
                           DiffSink sink, void* context)
{
    std::memset(c, 0, sizeof *c);
    OpenFile file_a, file_b;
    ImageStatus s = start_image(path_a, &file_a, &c->start[0], 1);
    *failed = 0;
    // *failed is set before each test and is left at 1 on success, so it means something only with
    // a status other than ok.
    if (s != ImageStatus::ok)
        return s;
    s = start_image(path_b, &file_b, &c->start[1], 1);
    *failed = 1;
    if (s != ImageStatus::ok || (s = lay_out_bare(c, failed)) != ImageStatus::ok)
        return s;
    // file_a and file_b keep ownership and close the files on return.
    std::FILE* files[2] = {file_a.get(), file_b.get()};
    return compare_started(files, c, failed, sink, context);
}

ImageStatus compare_started(std::FILE* const* files, Comparison* c, int* failed, DiffSink sink,
                            void* context)
{
    std::memset(c->bank, 0, sizeof c->bank);
    std::uint8_t page[2][page_buffer_size];
    int ended[2] = {0, 0};
    for (int bank = 0; bank < 2; ++bank) {
        BankTally* t = &c->bank[bank];
        const ImageHeader* h[2] = {&c->start[0].header, &c->start[1].header};
        for (int f = 0; f < 2; ++f)
            t->page_size[f] = image_page_size(*h[f], bank);
        t->counter_bits = log2_of(t->page_size[0]);
        const int same = t->page_size[0] == t->page_size[1];
        for (int p = 0; p < pages_per_bank; ++p) {
            // Both files are read through every page their headers promise,
            // so that bank 1 is compared with bank 1 whatever bank 0 held.
            int whole = 1;
            for (int f = 0; f < 2; ++f) {
                // An absent bank has no bytes in the file, so nothing is read for it.
                if (!t->page_size[f])
                    continue;
                // Once a file has ended it is not read again, and none of its later pages count as
                // whole.
                if (ended[f] || !read_image_page(files[f], page[f], t->page_size[f])) {
                    ended[f] = 1;
                    whole = 0;
                }
            }
            if (same && t->page_size[0] && whole) {
                tally_page(t, p, page[0], page[1], t->page_size[0], bank, sink, context);
                ++t->pages_compared;
            }
        }
    }
    for (int f = 0; f < 2; ++f) {
        // A file that merely ends early is no error: the status stays ok and pages_compared shows
        // how far the comparison got.
        if (std::ferror(files[f])) {
            c->start[f].error_number = errno;
            *failed = f;
            return ImageStatus::read_error;
        }
    }
    return ImageStatus::ok;
}
