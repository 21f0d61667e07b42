/*
 * Turns a finished comparison into the lines a user reads. report_comparison prints the counts of
 * both banks, then notes on headers and trailing bytes, then a text for each finding, or a line
 * calling the data identical when there are none. Nothing is kept between calls. Index 0 is file A
 * and 1 is file B throughout, so path[!f] is the file other than f. report_difference prints
 * single bytes while the files are still being compared, so its lines come before the summary;
 * report_compare_error speaks instead of the summary when the comparison failed.
 */
#include "info/compare_report.h"

#include <cstring>
#include <string>

#include "core/console.h"
#include "info/report.h"
#include "info/text.h"

namespace {

// Where an address bit comes from: the counter gives the low bits of a
// bank's address, the page latch the eight above them. Address line An of
// the cartridge carries bit n.
std::string address_line(const BankTally& t, int bit)
{
    char s[64];
    // With 2048-byte pages counter_bits is 11, so address bit 10 is still the counter's, and bit
    // 13 is page latch bit 13 - 11 = 2.
    if (bit < t.counter_bits)
        std::snprintf(s, sizeof s, "address bit %d (counter bit %d)", bit, bit);
    else
        std::snprintf(s, sizeof s, "address bit %d (page latch bit %d)", bit, bit - t.counter_bits);
    return s;
}

std::string page_list(const Finding& f)
{
    std::string s;
    // pages counts all the pages that differ, while page[] holds just the first listed_pages_max
    // of them, so the second bound keeps the index inside the array.
    for (int i = 0; i < f.pages && i < listed_pages_max; ++i) {
        char p[8];
        std::snprintf(p, sizeof p, "%s0x%02x", i ? ", " : "", f.page[i]);
        s += p;
    }
    return s;
}

std::string byte_list(const BankTally& t)
{
    std::string s;
    for (std::uint64_t i = 0; i < t.differing && i < first_kept; ++i) {
        char p[40];
        std::snprintf(p, sizeof p, "%spage 0x%02x offset 0x%03x", i ? ", " : "", t.first_page[i],
                      t.first_offset[i]);
        s += p;
    }
    return s;
}

void report_data_bit(const Finding& f, const char* const* path)
{
    const Grouped n = grouped(f.count);
    // A file of -1 means the diagnosis could not tell which read had the line stuck. The value is
    // then the level in B: a bit that falls from A to B has value 0, which prints as 1 in A and 0
    // in B.
    if (f.file < 0) {
        // One way only, but neither file has the bit fixed: a line that
        // loses some of its level, or one shorted to a neighbour.
        say("  finding: bank %d: bit %d is %d in %s and %d in %s in %s bytes, never the other way: "
            "a weak or shorted data line D%d in one of the reads; clean the cartridge's contacts "
            "and read again\n",
            f.bank, f.bit, !f.value, path[0], f.value, path[1], n.text, f.bit);
        return;
    }
    const char* bad = path[f.file];
    const char* good = path[!f.file];
    say("  finding: bank %d: bit %d reads %d in %s bytes of %s where %s has %d, and %d in every "
        "byte of %s: data line D%d was stuck at %d when %s was read; check the slot's D%d "
        "contact and read again\n",
        f.bank, f.bit, f.value, n.text, bad, good, !f.value, f.value, bad, f.bit, f.value, bad,
        f.bit);
}

void report_address_bit(const Finding& f, const BankTally& t, const char* const* path)
{
    const std::string line = address_line(t, f.bit);
    // Stuck at 0, the bytes with the bit set read their twins with it clear.
    const char* side = f.value ? "clear" : "set";
    const char* other = f.value ? "set" : "clear";
    // The diagnosis accepts a bit once a quarter of the bytes on its side differ, as a byte can
    // equal its twin by chance, so count may be below of. Neither branch ends the line; the part
    // about the file does.
    if (f.count == f.of)
        say("  finding: bank %d: every byte with %s %s differs (%s bytes), none with it %s",
            f.bank, line.c_str(), side, grouped(f.count).text, other);
    else
        say("  finding: bank %d: the bytes with %s %s differ (%s of %s), none with it %s", f.bank,
            line.c_str(), side, grouped(f.count).text, grouped(f.of).text, other);
    // The file is -1 when the mirror test fits neither read or both: the line can then be named,
    // but not the read it was stuck in.
    if (f.file >= 0)
        say("; %s repeats there its bytes with the bit %s: address line A%d was stuck at %d "
            "when %s was read; check the slot's A%d contact and read again\n",
            path[f.file], other, f.bit, f.value, path[f.file], f.bit);
    else
        say(": address line A%d was stuck at %d in one of the reads; check the slot's A%d "
            "contact and read again\n", f.bit, f.value, f.bit);
}

void report_finding(const Finding& f, const Comparison& c, const char* const* path)
{
    const BankTally& t = c.bank[f.bank];
    switch (f.kind) {
    case FindingKind::page_sizes_differ: {
        // A stuck top counter line makes the size analysis see the page
        // repeat at half its length.
        const int half = t.page_size[0] == 2 * t.page_size[1] ? 1
                       : t.page_size[1] == 2 * t.page_size[0] ? 0 : -1;
        say("  finding: bank %d: %s-byte pages in %s, %s-byte in %s, so the bank was not "
            "compared: ",
            f.bank, grouped(t.page_size[0]).text, path[0], grouped(t.page_size[1]).text, path[1]);
        // half is the file with the shorter pages, or -1. Zero must not reach __builtin_clz, which
        // is undefined for it. Pages of 2048 bytes in A and 1024 in B make half 1 and top 31 - 21
        // = 10, the highest of the 11 lines a 2048-byte page uses.
        if (half >= 0 && t.page_size[half]) {
            const int top = 31 - __builtin_clz(t.page_size[half]);
            say("%s's pages repeat at half their length, as when address line A%d, the "
                "counter's top line for this bank, is stuck; check the slot's A%d contact and "
                "read again\n", path[half], top, top);
        } else {
            // Sizes not in the ratio of two to one end here, and so does a bank that one read
            // shows as absent, with page size 0.
            say("the size analysis saw a different cartridge in one of the reads; reseat the "
                "cartridge and read again\n");
        }
        break;
    }
    case FindingKind::file_short:
        say("  finding: %s holds only %s of its %s bytes of data: the read or the copy stopped "
            "early; the rest is not compared\n",
            path[f.file], grouped(f.count).text, grouped(f.of).text);
        break;
    case FindingKind::data_bit:
        report_data_bit(f, path);
        break;
    case FindingKind::address_bit:
        report_address_bit(f, t, path);
        break;
    case FindingKind::few_bytes:
        // The diagnosis chooses this kind below first_kept differing bytes, so there are at most 3
        // and byte_list names every one.
        say("  finding: bank %d: only %s differing byte%s (%s): too few for a pattern, as from "
            "one misread on a noisy link or a contact; read again and keep the dump that a third "
            "read agrees with\n",
            f.bank, grouped(f.count).text, f.count == 1 ? "" : "s", byte_list(t).c_str());
        break;
    case FindingKind::few_pages:
        say("  finding: bank %d: the %s differing bytes lie in %d page%s only (%s): read wrong "
            "as a whole, as by a contact that moved or a page latch that missed; read again and "
            "keep the dump that a third read agrees with\n",
            f.bank, grouped(f.count).text, f.pages, f.pages == 1 ? "" : "s",
            page_list(f).c_str());
        break;
    case FindingKind::page_start:
        // span is the highest differing offset plus one: a last difference at offset 7 prints as
        // the first 8 bytes.
        say("  finding: bank %d: every differing byte lies in the first %d bytes of its page (in "
            "%d pages): the first reads after a page change go wrong, as when the page latch or "
            "the counter's clear settles late; check the cable's length and the box's supply\n",
            f.bank, f.span, f.pages);
        break;
    case FindingKind::lost_contact:
        // to_file_end says that the same value also fills bank 1. When the run starts above
        // address 0, the last branch serves that case too, since its text names no end. It splits
        // the address again: with 11 counter bits, 0x1803 is page 0x03, offset 0x003.
        if (f.address == 0 && f.to_file_end)
            say("  finding: %s reads 0x%02X throughout", path[f.file], f.value);
        else if (f.address == 0)
            say("  finding: %s reads 0x%02X throughout bank %d", path[f.file], f.value, f.bank);
        else
            say("  finding: %s reads 0x%02X from bank %d page 0x%02x offset 0x%03x on", path[f.file],
                f.value, f.bank, int(f.address >> t.counter_bits),
                int(f.address & ((1u << t.counter_bits) - 1)));
        say(": the cartridge lost contact or was pulled; reseat it and read again\n");
        break;
    case FindingKind::scattered:
        say("  finding: bank %d: %s bytes differ, scattered over %d pages with no pattern in their "
            "data bits or addresses: a noisy link or a dirty contact; clean the cartridge's "
            "contacts, check the cable, and read again: a third read tells which dump is right\n",
            f.bank, grouped(f.count).text, f.pages);
        break;
    }
}

void report_bank_counts(int bank, const BankTally& t, const char* const* path)
{
    // This test has to come first: with unlike page sizes the bank was not compared, so its
    // tallies mean nothing.
    if (t.page_size[0] != t.page_size[1]) {
        say("  bank %d: %s-byte pages in %s, %s-byte pages in %s: not compared\n", bank,
            grouped(t.page_size[0]).text, path[0], grouped(t.page_size[1]).text, path[1]);
        return;
    }
    if (!t.page_size[0]) {
        say("  bank %d: absent in both\n", bank);
        return;
    }
    int pages = 0;
    for (int p = 0; p < pages_per_bank; ++p)
        pages += t.page_differing[p] != 0;
    // Only pages that both files hold whole count here, so a short file lowers the total; 256
    // pages of 2048 bytes give 524,288.
    const std::uint64_t bytes = std::uint64_t(t.pages_compared) * t.page_size[0];
    say("  bank %d: %s of %s bytes differ, in %d of %d pages\n", bank, grouped(t.differing).text,
        grouped(bytes).text, pages, t.pages_compared);
}

int same_text(const char* a, const char* b, std::size_t n)
{
    // strncmp stops at a NUL or after n bytes, so a field that fills its whole width without a
    // terminator is still read within its bounds.
    return std::strncmp(a, b, n) == 0;
}

// The banks bare ROM data was read in: it states none of its own.
void report_bare(const Comparison& c, const char* const* path)
{
    const int bare[2] = {c.start[0].bare, c.start[1].bare};
    if (bare[0] != bare[1]) {
        // Just one file is bare here, so bare[1] is also its index: 1 when it is B, 0 when it is
        // A.
        const int f = bare[1];
        say("  %s: bare ROM data, read in the banks of %s's header\n", path[f], path[!f]);
        return;
    }
    const std::uint16_t bank1 = c.bank[1].page_size[0];
    say("  both files are bare ROM data, which does not state its banks: taken as bank 0 of "
        "%s-byte pages and bank 1 ", grouped(c.bank[0].page_size[0]).text);
    if (bank1)
        say("of %s-byte pages", grouped(bank1).text);
    else
        say("absent");
    say(" (the banks, pages and offsets below assume it)\n");
}

}  // namespace

void report_difference(void* context, int bank, int page, int offset, std::uint8_t a,
                       std::uint8_t b)
{
    // The context must point to a ListContext with A's path first, because the cast checks
    // nothing.
    const ListContext* l = static_cast<const ListContext*>(context);
    say("bank %d page 0x%02x offset 0x%03x: %02x in %s, %02x in %s\n", bank, page, offset, a,
        l->path[0], b, l->path[1]);
}

int report_comparison(const char* path_a, const char* path_b, const Comparison& c,
                      const Finding* f, int findings)
{
    const char* const path[2] = {path_a, path_b};
    say("%s and %s:\n", path_a, path_b);
    const int bare = c.start[0].bare || c.start[1].bare;
    if (bare)
        report_bare(c, path);
    for (int bank = 0; bank < 2; ++bank)
        report_bank_counts(bank, c.bank[bank], path);
    const ImageHeader& ha = c.start[0].header;
    const ImageHeader& hb = c.start[1].header;
    if (!bare && (!same_text(ha.cartname, hb.cartname, sizeof ha.cartname) ||
                  !same_text(ha.manuf, hb.manuf, sizeof ha.manuf)))
        say("  the headers give different names or makers (not compared)\n");
    for (int file = 0; file < 2; ++file) {
        const ImageStart& s = c.start[file];
        // The test keeps the subtraction from going below zero for a file shorter than its image;
        // that case arrives as a file_short finding.
        if (s.file_length > s.image_length)
            say("  %s has %s trailing bytes after its data (not compared)\n", path[file],
                grouped(s.file_length - s.image_length).text);
    }
    for (int i = 0; i < findings; ++i)
        report_finding(f[i], c, path);
    // diagnose gives at least one finding for a short file, for unlike page sizes and for even one
    // differing byte, so none means equal and whole data. Names and trailing bytes do not change
    // the result.
    if (findings)
        return 0;
    std::uint64_t bytes = 0;
    for (int bank = 0; bank < 2; ++bank)
        bytes += std::uint64_t(c.bank[bank].pages_compared) * c.bank[bank].page_size[0];
    say("  identical: the same %s bytes of cartridge data\n", grouped(bytes).text);
    return 1;
}

void report_compare_error(const char* const* path, const Comparison& c, ImageStatus status,
                          int failed)
{
    if (status != ImageStatus::bare_length) {
        report_image_error(path[failed], status, c.start[failed]);
        return;
    }
    const ImageStart& other = c.start[!failed];
    // A bare partner states no data length, so its file length is the number to show; one with a
    // header is shown by the length the header gives.
    if (other.bare)
        complain("pexaro-info: %s: %s bytes of bare ROM data, where %s holds %s: without "
                 "headers their banks cannot be lined up; nothing compared\n",
                 path[failed], grouped(c.start[failed].file_length).text, path[!failed],
                 grouped(other.file_length).text);
    else
        complain("pexaro-info: %s: %s bytes of bare ROM data, where the header of %s gives %s "
                 "bytes of data: without a header its banks cannot be lined up; nothing "
                 "compared\n",
                 path[failed], grouped(c.start[failed].file_length).text, path[!failed],
                 grouped(data_length(other)).text);
}
