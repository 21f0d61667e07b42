// --verify: the file against what was read from the cartridge, compared and
// diagnosed by the code of pexaro-info --compare. A bare ROM file is given
// the cartridge's page sizes, as the analysis found them.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cart/image_file.h"
#include "dump/dump_report.h"
#include "dump/progress.h"
#include "info/compare_report.h"
#include "info/diagnose.h"
#include "info/scan.h"

namespace {

const char* image_trouble(ImageStatus s)
{
    switch (s) {
    case ImageStatus::not_regular: return "not a plain file";
    case ImageStatus::short_header: return "shorter than an image's 64-byte header";
    case ImageStatus::bad_magic: return "not a cartridge image: it does not begin with LYNX";
    case ImageStatus::bad_version: return "image version other than 1";
    case ImageStatus::bad_page_size: return "the header gives a page size no cartridge has";
    default: return "read failed";
    }
}

// Opens the file into `file`, at its first page: its own header, or one made
// from the cartridge's banks for bare ROM data.
int start_file(const char* path, int bare, const DumpFacts& facts, OpenFile* file, ImageStart* start)
{
    if (!bare) {
        const ImageStatus s = start_image(path, file, start);
        if (s == ImageStatus::ok)
            return 1;
        if (s == ImageStatus::cannot_open || s == ImageStatus::read_error)
            tell("%s: %s\n", path, std::strerror(start->error_number));
        else
            tell("%s: %s\n", path, image_trouble(s));
        return 0;
    }
    long long length = 0;
    switch (open_plain_file(path, file, &length)) {
    case PlainOpen::ok:
        break;
    case PlainOpen::cannot_open:
        tell("%s: %s\n", path, std::strerror(errno));
        return 0;
    case PlainOpen::not_plain:
        tell("%s: not a plain file\n", path);
        return 0;
    }
    std::memset(start, 0, sizeof *start);
    build_image_header(&start->header, "", "", facts.read.page_size[0], facts.read.page_size[1]);
    start->file_length = std::uint64_t(length) + image_header_size;
    start->image_length = std::uint64_t(image_length(facts.read.page_size[0], facts.read.page_size[1]));
    return 1;
}

// Whether the file has a header: its extension says unless --format did.
int is_bare(const char* path, ImageFormat format, int format_given)
{
    if (format_given)
        return format == ImageFormat::lyx;
    // Opened as a plain file: a FIFO is not waited on here.
    OpenFile f;
    char magic[sizeof image_magic] = {};
    if (open_plain_file(path, &f) == PlainOpen::ok && std::fread(magic, 1, sizeof magic, f.get()) != sizeof magic)
        magic[0] = 0;
    return std::memcmp(magic, image_magic, sizeof image_magic) != 0;
}

}  // namespace

int compare_with_file(const char* path, ImageFormat format, int format_given, DumpFacts* facts)
{
    static Comparison c;
    std::memset(&c, 0, sizeof c);
    const int bare = is_bare(path, format, format_given);
    OpenFile file;
    if (!start_file(path, bare, *facts, &file, &c.start[0]))
        return -1;

    // The cartridge as an image in memory, under the file's name and maker.
    std::string data(facts->read.data[0].begin(), facts->read.data[0].end());
    data.append(facts->read.data[1].begin(), facts->read.data[1].end());
    ImageStart& cart = c.start[1];
    cart.header = c.start[0].header;
    put_u16(cart.header.bank0_page_size, facts->read.page_size[0]);
    put_u16(cart.header.bank1_page_size, facts->read.page_size[1]);
    cart.image_length = std::uint64_t(image_length(facts->read.page_size[0], facts->read.page_size[1]));
    cart.file_length = cart.image_length;
    OpenFile memory;
    if (!data.empty()) {
        memory.adopt(fmemopen(&data[0], data.size(), "rb"));
        if (!memory) {
            tell("no memory for the comparison\n");
            return -1;
        }
    }
    std::FILE* files[2] = {file.get(), memory ? memory.get() : file.get()};
    int failed = 0;
    const ImageStatus s = compare_started(files, &c, &failed, nullptr, nullptr);
    if (s != ImageStatus::ok) {
        tell("%s: %s\n", path, std::strerror(c.start[0].error_number));
        return -1;
    }
    Finding findings[findings_max];
    const int n = diagnose(c, findings);
    for (int b = 0; b < 2; ++b)
        facts->differing[b] = c.bank[b].differing;
    facts->identical = report_comparison(path, "the cartridge", c, findings, n);
    return facts->identical;
}
