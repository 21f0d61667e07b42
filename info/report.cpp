/*
 * Turns the results of scans and database look-ups into lines of text. Results go out through
 * say() and failures through complain(). report_image() and report_lookup() also return 1 or 0,
 * from which the caller makes its exit status, while the error functions map a status to at most
 * one line. Names from a header or a database entry pass through field_text() or escaped_text()
 * before they are printed.
 */
#include "info/report.h"

#include <cstring>
#include <string>

#include "core/console.h"
#include "info/text.h"

void report_sums(const char* label, std::uint64_t of, const Digests& d)
{
    // Two digits for each byte and the terminator: 2 * 16 + 1 and 2 * 20 + 1.
    char md5[33], sha1[41];
    hex_text(d.md5, sizeof d.md5, md5);
    hex_text(d.sha1, sizeof d.sha1, sha1);
    if (d.size == of)
        say("  %s, %s bytes:\n", label, grouped(d.size).text);
    else
        say("  %s, %s of %s bytes:\n", label, grouped(d.size).text, grouped(of).text);
    say("    crc32  %08x\n    md5    %s\n    sha1   %s\n", d.crc32, md5, sha1);
}

void report_bank(int bank, std::uint16_t page_size)
{
    if (!page_size) {
        say("  bank %d:   absent\n", bank);
        return;
    }
    // A bank has 256 pages, so its size in K is page_size * 256 / 1024, or page_size / 4: pages of
    // 512 bytes make 128K.
    say("  bank %d:   %dK, %d pages of %s bytes\n", bank, page_size / 4, pages_per_bank,
        grouped(page_size).text);
}

namespace {

// Where the data stops in a file that is too short.
void report_short(const ImageStart& s)
{
    // Cannot wrap: a file that ends inside its header is refused before it gets to a report.
    const std::uint64_t present = s.file_length - image_header_size;
    const std::uint64_t bank0 = std::uint64_t(pages_per_bank) * image_page_size(s.header, 0);
    // Data that ends exactly where bank 0 does is placed at bank 1, page 0. With two banks of
    // 1024-byte pages, bank0 is 262144; 300000 bytes present leave 37856 in bank 1, which is page
    // 0x24, offset 0x3e0. The chosen bank is not an absent one, since the file is shorter than the
    // header's length, so the divisions by size below are sound.
    const int bank = present < bank0 ? 0 : 1;
    const std::uint64_t in_bank = bank ? present - bank0 : present;
    const std::uint16_t size = image_page_size(s.header, bank);
    say("  length:   %s bytes, short: %s fewer than the header's %s; the data stops in "
        "bank %d at page 0x%02x, offset 0x%03x\n",
        grouped(s.file_length).text, grouped(s.image_length - s.file_length).text,
        grouped(s.image_length).text, bank, unsigned(in_bank / size), unsigned(in_bank % size));
}

void report_length(const ImageStart& s)
{
    // Trailing bytes are only mentioned; of these three cases, just the short one makes
    // report_image() return 0.
    if (s.file_length == s.image_length)
        say("  length:   %s bytes, exactly what the header says\n", grouped(s.file_length).text);
    else if (s.file_length > s.image_length)
        say("  length:   %s bytes: %s trailing bytes after the header's %s\n",
            grouped(s.file_length).text, grouped(s.file_length - s.image_length).text,
            grouped(s.image_length).text);
    else
        report_short(s);
}

const char* form_text(ImageForm form)
{
    return form == ImageForm::whole ? "the whole file" : "the data without the header";
}

// The entry as "game" (rom "name", and the database's own mark if any).
std::string entry_text(const DatRom& r)
{
    std::string s = "\"" + escaped_text(r.game) + "\" (rom \"" + escaped_text(r.name) + "\"";
    if (!r.status.empty())
        s += ", marked \"" + escaped_text(r.status) + "\" in the database";
    // The bracket is closed last so that the optional mark falls inside it.
    return s + ")";
}

}  // namespace

int report_image(const char* path, const ImageScan& scan)
{
    const ImageStart& s = scan.start;
    if (s.bare) {
        // One form only, and no bank split to tell: 512K is one bank or two.
        say("%s:\n  header:   none: bare ROM data (the .lyx form)\n", path);
        say("  length:   %s bytes, all data; without a header, its split into banks is not "
            "known\n", grouped(s.file_length).text);
        // The size is passed as its own target, so the "of" form is not used: without a header
        // there is no promised length to fall short of.
        report_sums("data (the whole file)", scan.data.size, scan.data);
        return 1;
    }
    // Four characters for each byte of the field, and one for the terminator.
    char name[4 * sizeof s.header.cartname + 1], maker[4 * sizeof s.header.manuf + 1];
    field_text(s.header.cartname, sizeof s.header.cartname, name);
    field_text(s.header.manuf, sizeof s.header.manuf, maker);
    say("%s:\n", path);
    // An empty field is said, not left as a blank at the line's end.
    say("  name:     %s\n", name[0] ? name : "(none)");
    say("  maker:    %s\n", maker[0] ? maker : "(none)");
    say("  version:  %u\n", get_u16(s.header.version));
    report_bank(0, image_page_size(s.header, 0));
    report_bank(1, image_page_size(s.header, 1));
    report_length(s);
    report_sums("whole file", scan.whole.size, scan.whole);
    // Measured against the header's promise, so a short file shows here as "X of Y bytes". The
    // whole file above is measured against itself and does not.
    report_sums("data without the header", data_length(s), scan.data);
    return s.file_length >= s.image_length;
}

int report_lookup(const char* dat_path, const DatCounts& counts, const DatLookup& lookup)
{
    for (const DatHit& h : lookup.matches)
        say("  database: match: %s: %s, by size and %s\n", entry_text(h.rom).c_str(),
            form_text(h.form), h.rom.has_sha1 ? "SHA-1" : "CRC32");
    // The list may hold fewer entries than were found: with 12 found and 10 listed, this line says
    // 2 more.
    if (lookup.match_total > lookup.matches.size())
        say("  database: %s more matches\n", grouped(lookup.match_total - lookup.matches.size()).text);
    // Entries that agree in size alone are told only when nothing matched.
    if (lookup.match_total)
        return 1;
    for (const DatHit& h : lookup.near)
        say("  database: no match; %s has the size of %s (%s bytes) but other sums: a bad dump "
            "of a known cartridge?\n",
            entry_text(h.rom).c_str(), form_text(h.form), grouped(h.rom.size).text);
    if (lookup.near_total > lookup.near.size())
        say("  database: %s more entries of the same size\n",
            grouped(lookup.near_total - lookup.near.size()).text);
    // Reached without a match; the counts show how much of a database was searched, so that an
    // empty or wrong one stands out.
    if (!lookup.near_total)
        say("  database: not in database (%s entr%s in %s game%s read from %s)\n", grouped(counts.roms).text,
            counts.roms == 1 ? "y" : "ies", grouped(counts.games).text, counts.games == 1 ? "" : "s", dat_path);
    return 0;
}

void report_image_error(const char* path, ImageStatus status, const ImageStart& start)
{
    switch (status) {
    case ImageStatus::ok:
        break;
    case ImageStatus::cannot_open:
        // The saved number is used because errno itself may have changed: the caller scans all the
        // images and reads the database before it reports.
        complain("pexaro-info: %s: cannot open: %s\n", path, std::strerror(start.error_number));
        break;
    case ImageStatus::not_regular:
        complain("pexaro-info: %s: not a plain file\n", path);
        break;
    case ImageStatus::short_header:
        complain("pexaro-info: %s: truncated header: %s bytes, fewer than the 64 of an image's "
                 "header\n", path, grouped(start.file_length).text);
        break;
    case ImageStatus::bad_magic:
        complain("pexaro-info: %s: not a cartridge image: it does not begin with LYNX\n", path);
        break;
    case ImageStatus::bad_version:
        complain("pexaro-info: %s: image version %u; only version 1 exists\n", path,
                 get_u16(start.header.version));
        break;
    case ImageStatus::bad_page_size: {
        // start_image() gives this status only when the same call finds a bad bank, so the index
        // is 0 or 1 here.
        const int bank = image_bad_bank(start.header);
        complain("pexaro-info: %s: the header gives bank %d a page size of %u; a cartridge's is "
                 "0, 256, 512, 1024 or 2048\n", path, bank, image_page_size(start.header, bank));
        break;
    }
    case ImageStatus::read_error:
        complain("pexaro-info: %s: read failed: %s\n", path, std::strerror(start.error_number));
        break;
    case ImageStatus::hash_failed:
        complain("pexaro-info: %s: the hash library failed\n", path);
        break;
    case ImageStatus::bare_length:  // report_compare_error tells it, with the other file's length
        break;
    }
}

void report_dat_error(const char* path, DatStatus status, const DatError& error, const char* program)
{
    char line[32] = "";
    if (error.line > 0)
        std::snprintf(line, sizeof line, " line %d:", error.line);
    switch (status) {
    case DatStatus::ok:
        break;
    case DatStatus::cannot_open:
        complain("%s: %s: cannot open: %s\n", program, path, std::strerror(error.error_number));
        break;
    case DatStatus::not_regular:
        complain("%s: %s: not a plain file\n", program, path);
        break;
    case DatStatus::read_error:
        complain("%s: %s: read failed: %s\n", program, path, std::strerror(error.error_number));
        break;
    case DatStatus::bad_xml:
        complain("%s: %s:%s not well-formed XML (%s)\n", program, path, line, error.detail.c_str());
        break;
    case DatStatus::not_datafile:
        complain("%s: %s:%s not a Logiqx datafile: the root element is <%s>, not "
                 "<datafile>\n", program, path, line, escaped_text(error.detail).c_str());
        break;
    case DatStatus::bad_entry:
    case DatStatus::refused:
        // For both of these, detail is the whole message, so nothing is added to it.
        complain("%s: %s:%s %s\n", program, path, line, error.detail.c_str());
        break;
    }
}
