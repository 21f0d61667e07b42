// pexaro-info on single images: the header, the length against the header's,
// and the sums of both forms against those of other tools.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/info_support.h"

namespace {

// Runs pexaro-info on files made in a temporary directory and compares its report, field by field
// or whole, with fixed text and with sums that tool_sums takes from the same bytes. Case tables
// cover bank layouts, file lengths, bare data, unusable input and command lines; plain tests cover
// a run over two files, the name fields and the help. Together they fix the exit status: 0 for a
// usable file, 1 for a short or unusable one, 2 for bad usage.
struct Layout {
    // Page sizes in bytes, 0 for an absent bank. A bank has 256 pages, so 2,048 means 512K.
    std::uint16_t bank0, bank1;
    const char* bank0_line;
    const char* bank1_line;
};

// This suite has no name generator, so its cases are numbered, and this text, such as 256+2048,
// tells them apart.
void PrintTo(const Layout& c, std::ostream* os)
{
    *os << c.bank0 << "+" << c.bank1;
}

class InfoLayout : public ::testing::TestWithParam<Layout> {};

TEST_P(InfoLayout, ReportsHeaderAndSumsOfBothForms)
{
    const Layout& l = GetParam();
    TempDir dir;
    const std::string path = dir.file("cart.lnx");
    std::vector<std::uint8_t> data = random_bytes(256u * (l.bank0 + l.bank1), l.bank0 + l.bank1);
    write_file(path, make_image(l.bank0, l.bank1, data, "DEMO CART", "PEXARO"));

    RunResult r = run_info({path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(field(r.out, "name:"), "DEMO CART");
    EXPECT_EQ(field(r.out, "maker:"), "PEXARO");
    EXPECT_EQ(field(r.out, "version:"), "1");
    EXPECT_EQ(field(r.out, "bank 0:"), l.bank0_line);
    EXPECT_EQ(field(r.out, "bank 1:"), l.bank1_line);
    EXPECT_NE(field(r.out, "length:").find("exactly what the header says"), std::string::npos);
    // Form 0 is the whole file and form 1 the data; field's last argument picks the block of sums
    // in that order. With both banks absent, form 1 covers no bytes.
    for (int form = 0; form < 2; ++form) {
        Sums s = tool_sums(path, form ? 64 : 0);
        EXPECT_EQ(field(r.out, "crc32", form), s.crc32) << "form " << form;
        EXPECT_EQ(field(r.out, "md5", form), s.md5) << "form " << form;
        EXPECT_EQ(field(r.out, "sha1", form), s.sha1) << "form " << form;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Banks, InfoLayout,
    ::testing::Values(Layout{2048, 0, "512K, 256 pages of 2,048 bytes", "absent"},
                      Layout{256, 2048, "64K, 256 pages of 256 bytes",
                             "512K, 256 pages of 2,048 bytes"},
                      Layout{1024, 512, "256K, 256 pages of 1,024 bytes",
                             "128K, 256 pages of 512 bytes"},
                      Layout{0, 0, "absent", "absent"}));

struct Length {
    const char* label;
    long cut;  // bytes of a 2 x 512-byte-page image kept (negative: trailing bytes added)
    const char* line;
    int status;
};

void PrintTo(const Length& c, std::ostream* os)
{
    *os << c.label;
}

class InfoLength : public ::testing::TestWithParam<Length> {};

TEST_P(InfoLength, SaysHowTheLengthStandsAndHashesWhatIsThere)
{
    const Length& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("cart.lnx");
    std::vector<std::uint8_t> image = make_image(512, 512, random_bytes(256 * 1024, 7));
    // A cut of -3 appends three bytes of 0xA5, while 64 keeps the header alone. The table has no
    // cut beyond the full 262,208, where resize would add zeros instead.
    if (c.cut >= 0)
        image.resize(std::size_t(c.cut));
    else
        image.insert(image.end(), std::size_t(-c.cut), 0xA5);
    write_file(path, image);

    RunResult r = run_info({path});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(field(r.out, "length:"), c.line);
    // The data form covers the pages the header promises, as far as the
    // file holds them; trailing bytes count in the whole file only.
    const std::size_t data_end = std::min<std::size_t>(image.size(), 64 + 256 * 1024);
    TempDir tmp;
    // The data gets a file of its own because tool_sums is given a start but no end, and trailing
    // bytes have to stay out. No case may cut into the header, since begin() + 64 must lie within
    // the image; at exactly 64 the file is empty.
    write_file(tmp.file("data"), std::vector<std::uint8_t>(image.begin() + 64,
                                                           image.begin() + long(data_end)));
    EXPECT_EQ(field(r.out, "sha1", 0), tool_sums(path, 0).sha1);
    EXPECT_EQ(field(r.out, "sha1", 1), tool_sums(tmp.file("data"), 0).sha1);
}

// The place named is that of the first missing byte. With 64 + 512 * 3 + 17 = 1,617 bytes, three
// pages and 17 bytes are there, so it is page 3, offset 0x011, and 262,208 - 1,617 = 260,591 are
// gone. In the last case only the final byte of bank 1 is missing. Trailing bytes still exit with
// 0, missing ones with 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, InfoLength,
    ::testing::Values(
        Length{"exact", 64 + 256 * 1024, "262,208 bytes, exactly what the header says", 0},
        Length{"trailing", -3, "262,211 bytes: 3 trailing bytes after the header's 262,208", 0},
        Length{"header only", 64,
               "64 bytes, short: 262,144 fewer than the header's 262,208; the data stops in "
               "bank 0 at page 0x00, offset 0x000", 1},
        Length{"inside bank 0", 64 + 512 * 3 + 17,
               "1,617 bytes, short: 260,591 fewer than the header's 262,208; the data stops in "
               "bank 0 at page 0x03, offset 0x011", 1},
        Length{"inside bank 1", 64 + 512 * 256 + 512 * 255 + 511,
               "262,207 bytes, short: 1 fewer than the header's 262,208; the data stops in "
               "bank 1 at page 0xff, offset 0x1ff", 1}),
    [](const ::testing::TestParamInfo<Length>& i) { return test_name(i.param.label); });

struct Bare {
    std::size_t length;
    // Two report lines in one string: the length, and the heading above the sums.
    const char* length_line;
};

void PrintTo(const Bare& c, std::ostream* os)
{
    *os << c.length;
}

class InfoBare : public ::testing::TestWithParam<Bare> {};

// Bare ROM data (the .lyx form) has no header: the whole file is the data,
// one form with one block of sums, and no bank split is guessed.
TEST_P(InfoBare, ReportsTheWholeFileAsTheData)
{
    TempDir dir;
    const std::string path = dir.file("cart.lyx");
    write_file(path, random_bytes(GetParam().length, 17));
    const Sums s = tool_sums(path, 0);
    RunResult r = run_info({path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The whole output is compared, so a second block of sums or a guess at the banks would fail.
    EXPECT_EQ(r.out, path + ":\n"
                     "  header:   none: bare ROM data (the .lyx form)\n" +
                         GetParam().length_line + "\n"
                         "    crc32  " + s.crc32 + "\n"
                         "    md5    " + s.md5 + "\n"
                         "    sha1   " + s.sha1 + "\n");
}

// The ends of the range: 65,536 is one bank of 256-byte pages, 1,048,576 two banks of 2,048-byte
// pages.
INSTANTIATE_TEST_SUITE_P(
    Lengths, InfoBare,
    ::testing::Values(
        Bare{65536, "  length:   65,536 bytes, all data; without a header, its split into banks "
                    "is not known\n  data (the whole file), 65,536 bytes:"},
        Bare{1024 * 1024, "  length:   1,048,576 bytes, all data; without a header, its split "
                          "into banks is not known\n  data (the whole file), 1,048,576 bytes:"}));

struct BadInput {
    const char* label;
    // The file's content; "missing" writes no file, "directory" names a folder.
    std::vector<std::uint8_t> bytes;
    const char* message;  // after "pexaro-info: PATH: "
};

// Changes one byte of a valid image that is a header alone, so just that byte can cause the
// refusal. The offset must lie in 0 to 63.
std::vector<std::uint8_t> header_with(int offset, std::uint8_t value)
{
    std::vector<std::uint8_t> h = make_image(0, 0, {});
    h[std::size_t(offset)] = value;
    return h;
}

void PrintTo(const BadInput& c, std::ostream* os)
{
    *os << c.label;
}

class InfoBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(InfoBadInput, OneLineOnStandardErrorAndFailure)
{
    const BadInput& c = GetParam();
    TempDir dir;
    std::string path = dir.file("in.lnx");
    // The label is a char pointer, so it is wrapped in a std::string to compare text and not
    // addresses. Renaming either of these two cases would change what is put on disk.
    if (std::string(c.label) == "directory")
        path = dir.path();
    else if (std::string(c.label) != "missing")
        write_file(path, c.bytes);

    RunResult r = run_info({path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "pexaro-info: " + path + ": " + c.message + "\n");
}

// Page sizes are stored low byte first: 0x10 in byte 7, the high byte of bank 1's size, makes
// 0x1000 = 4,096. Byte 4 belongs to the opening check, so a 1 there gives the same message as
// wrong letters. 65,537 is one more than a length InfoBare accepts.
INSTANTIATE_TEST_SUITE_P(
    Files, InfoBadInput,
    ::testing::Values(
        BadInput{"missing", {}, "cannot open: No such file or directory"},
        BadInput{"directory", {}, "not a plain file"},
        BadInput{"empty", {}, "truncated header: 0 bytes, fewer than the 64 of an image's header"},
        BadInput{"63 bytes", std::vector<std::uint8_t>(63, 0),
                 "truncated header: 63 bytes, fewer than the 64 of an image's header"},
        BadInput{"not an image", std::vector<std::uint8_t>(100, 'x'),
                 "not a cartridge image: it does not begin with LYNX"},
        // Lengths no pair of banks gives: 64 KiB and a byte, and 448K,
        // a whole number of 64 KiB steps but no 256 pages of two page sizes.
        BadInput{"64K and 1", std::vector<std::uint8_t>(65537, 'x'),
                 "not a cartridge image: it does not begin with LYNX"},
        BadInput{"448K", std::vector<std::uint8_t>(7 * 65536, 'x'),
                 "not a cartridge image: it does not begin with LYNX"},
        BadInput{"byte 4 not 0", header_with(4, 1),
                 "not a cartridge image: it does not begin with LYNX"},
        BadInput{"version 2", header_with(8, 2), "image version 2; only version 1 exists"},
        BadInput{"page size 4096", header_with(7, 0x10),
                 "the header gives bank 1 a page size of 4096; a cartridge's is 0, 256, 512, "
                 "1024 or 2048"}),
    [](const ::testing::TestParamInfo<BadInput>& i) { return test_name(i.param.label); });

TEST(Info, GoesOnPastABadFileAndFailsAtTheEnd)
{
    TempDir dir;
    write_file(dir.file("good.lnx"), make_image(256, 0, random_bytes(256 * 256, 3)));
    // The missing file comes first, so the report on the second shows that the run went on, and
    // the status of 1 that a later success doesn't clear the failure.
    RunResult r = run_info({dir.file("gone.lnx"), dir.file("good.lnx")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(field(r.out, "bank 0:"), "64K, 256 pages of 256 bytes");
    EXPECT_EQ(r.err, "pexaro-info: " + dir.file("gone.lnx") +
                         ": cannot open: No such file or directory\n");
}

TEST(Info, NameOfThirtyTwoCharactersStopsAtItsField)
{
    TempDir dir;
    // 32 characters fill the field and leave no room for a closing zero; a reader that looks for
    // one would run on into the bytes behind it.
    const std::string name(32, 'N');
    write_file(dir.file("a.lnx"), make_image(0, 0, {}, name.c_str(), "M"));
    RunResult r = run_info({dir.file("a.lnx")});
    EXPECT_EQ(field(r.out, "name:"), name);
    EXPECT_EQ(field(r.out, "maker:"), "M");
    // An empty field is said as such.
    write_file(dir.file("b.lnx"), make_image(0, 0, {}, "", ""));
    r = run_info({dir.file("b.lnx")});
    EXPECT_NE(r.out.find("\n  name:     (none)\n  maker:    (none)\n"), std::string::npos) << r.out;
}

struct Usage {
    std::vector<std::string> args;
    const char* first_line;
};

void PrintTo(const Usage& c, std::ostream* os)
{
    *os << c.first_line;
}

class InfoUsage : public ::testing::TestWithParam<Usage> {};

TEST_P(InfoUsage, BadUsageExitsWithTwo)
{
    // No files are made here: usage must be refused before a path is opened, or the error would be
    // about a file.
    RunResult r = run_info(GetParam().args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("pexaro-info: ") + GetParam().first_line +
                         "\nTry 'pexaro-info --help' for more information.\n");
}

// The last case names two images, so their number is right and the clash of options is what gets
// reported.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, InfoUsage,
    ::testing::Values(Usage{{}, "no image file given"},
                      Usage{{"--bogus", "a.lnx"}, "unknown option '--bogus'"},
                      Usage{{"a.lnx", "--dat"}, "--dat needs a database file"},
                      Usage{{"--list", "a.lnx"}, "--list goes with --compare"},
                      Usage{{"--compare", "a.lnx"}, "--compare takes two image files"},
                      Usage{{"--compare", "a", "b", "c"}, "--compare takes two image files"},
                      Usage{{"--compare", "--dat", "d", "a", "b"},
                            "--compare and --dat do not go together"}));

TEST(Info, HelpGoesToStandardOutput)
{
    RunResult r = run_info({"--help"});
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 looks at the start alone, so this asks for a prefix and the rest of
    // the help can change.
    EXPECT_EQ(r.out.rfind("Usage: pexaro-info", 0), 0u);
    EXPECT_EQ(r.err, "");
}

}  // namespace
