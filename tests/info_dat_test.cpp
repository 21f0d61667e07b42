// pexaro-info --dat: images looked up in a generated Logiqx database by
// either form, and databases that cannot be used.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/info_support.h"

namespace {

// Runs pexaro-info --dat on an image in a temporary directory against a database text made for
// that case, then compares exit status, standard error and the database lines. Lookup tables drive
// two fixtures, one for images with a header and one for bare data. Both need the same order:
// write the image, hash it, put its sums into the games text, run the tool, and fill the expected
// lines from the same keys. The remaining tests give the tool a database it must refuse or must
// not follow out to another file.
std::string upper(std::string s)
{
    // toupper is undefined for negative values other than EOF, and plain char may be signed, hence
    // the cast. The string came by value, so the caller's sum keeps its small letters for {DSHA}.
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// One case of either lookup suite. InfoDatBare sets no {WSIZE}, {WSHA} or {DSHAU}, so its cases
// can use just the other keys.
struct Lookup {
    const char* label;
    // The datafile's games; {WSIZE} and {WSHA} stand for the whole file's size
    // and SHA-1, {DSIZE}, {DSHA}, {DSHAU} (in capitals) and {DCRC} for the data's.
    const char* games;
    const char* expected;  // the database lines, {DAT} for its path
    int status;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Lookup.
void PrintTo(const Lookup& c, std::ostream* os)
{
    *os << c.label;
}

class InfoDat : public ::testing::TestWithParam<Lookup> {};

TEST_P(InfoDat, SaysWhatTheDatabaseKnows)
{
    const Lookup& c = GetParam();
    TempDir dir;
    const std::string image = dir.file("cart.lnx"), dat = dir.file("carts.dat");
    // One bank of 256 pages of 1,024 bytes is 262,144 bytes, and the 64 of the header make
    // 262,208. DSIZE and WSIZE are these numbers written out, so a new page size must change them
    // too.
    write_file(image, make_image(1024, 0, random_bytes(256 * 1024, 11)));
    // The second argument is where hashing starts: 64 skips the header and leaves the data. Both
    // calls need the image on disk already.
    Sums whole = tool_sums(image, 0), data = tool_sums(image, 64);
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"WSIZE", "262208"}, {"WSHA", whole.sha1}, {"DSIZE", "262144"},
        {"DSHA", data.sha1}, {"DCRC", data.crc32}, {"DAT", dat}, {"DSHAU", upper(data.sha1)}};
    write_text(dat, fill(std::string("<?xml version=\"1.0\"?>\n<datafile>\n"
                                     "<header><name>test carts</name></header>\n") +
                             c.games + "</datafile>\n",
                         keys));

    RunResult r = run_info({"--dat", dat, image});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "");
    std::string lines;
    // The report holds the header and sums as well, so just the database lines are gathered.
    // Taking all of them makes an unexpected second match show up as a difference.
    for (std::size_t at = 0; (at = r.out.find("  database: ", at)) != std::string::npos;) {
        std::size_t end = r.out.find('\n', at) + 1;
        lines += r.out.substr(at, end - at);
        at = end;
    }
    EXPECT_EQ(lines, fill(c.expected, keys));
}

// Three roms in two games, the counts the not-found case expects. None has 262,208 or 262,144
// bytes, so nothing here can pass for a near miss.
const char* const other_games =
    "<game name=\"Other\"><rom name=\"o.lnx\" size=\"131136\" crc=\"01234567\"/></game>\n"
    "<game name=\"Two\"><rom name=\"t0.lnx\" size=\"1000\" sha1=\""
    "0123456789abcdef0123456789abcdef01234567\"/><rom name=\"t1.lnx\" size=\"2000\"/></game>\n";

// A sha1 outranks a crc: the near miss has the data's size and CRC32 but another SHA-1 and is
// refused, while the crc decides where the entry gives no sha1. In the escaped names U+009B
// becomes its UTF-8 bytes, printed as \xc2\x9b, and a backslash becomes \x5c so that it can't be
// taken for the start of an escape.
INSTANTIATE_TEST_SUITE_P(
    Forms, InfoDat,
    ::testing::Values(
        Lookup{"whole file by sha1",
               "<game name=\"Demo\"><rom name=\"demo.lnx\" size=\"{WSIZE}\" crc=\"00000000\" "
               "sha1=\"{WSHA}\"/></game>\n",
               "  database: match: \"Demo\" (rom \"demo.lnx\"): the whole file, by size and "
               "SHA-1\n",
               0},
        Lookup{"data by sha1 in capitals",
               "<game name=\"Demo &amp; Co\"><rom name=\"demo.bin\" size=\"{DSIZE}\" "
               "sha1=\"{DSHAU}\" status=\"verified\"/></game>\n",
               "  database: match: \"Demo & Co\" (rom \"demo.bin\", marked \"verified\" in the "
               "database): the data without the header, by size and SHA-1\n",
               0},
        // A terminal takes U+009B for the start of a control sequence: this
        // one would clear the screen.
        Lookup{"names escaped",
               "<game name=\"Demo&#x9b;2J\"><rom name=\"a\\b\" size=\"{WSIZE}\" sha1=\"{WSHA}\" "
               "status=\"&#x9b;0m\"/></game>\n",
               "  database: match: \"Demo\\xc2\\x9b2J\" (rom \"a\\x5cb\", marked \"\\xc2\\x9b0m\" in "
               "the database): the whole file, by size and SHA-1\n",
               0},
        Lookup{"data by crc",
               "<machine name=\"Demo\"><rom name=\"demo.bin\" size=\"{DSIZE}\" crc=\"{DCRC}\"/>"
               "</machine>\n",
               "  database: match: \"Demo\" (rom \"demo.bin\"): the data without the header, by "
               "size and CRC32\n",
               0},
        Lookup{"near miss",
               "<game name=\"Demo\"><rom name=\"demo.bin\" size=\"{DSIZE}\" crc=\"{DCRC}\" "
               "sha1=\"0000000000000000000000000000000000000000\"/></game>\n",
               "  database: no match; \"Demo\" (rom \"demo.bin\") has the size of the data "
               "without the header (262,144 bytes) but other sums: a bad dump of a known "
               "cartridge?\n",
               1},
        Lookup{"not found", other_games,
               "  database: not in database (3 entries in 2 games read from {DAT})\n", 1},
        Lookup{"not found in one", "<game name=\"Other\"><rom name=\"o.lnx\" size=\"131136\" crc=\"01234567\"/></game>\n",
               "  database: not in database (1 entry in 1 game read from {DAT})\n", 1}),
    [](const ::testing::TestParamInfo<Lookup>& i) { return test_name(i.param.label); });

class InfoDatBare : public ::testing::TestWithParam<Lookup> {};

// Bare ROM data is the headerless form: it matches an entry that lists the
// data without the header, once, and exits 0 as an image does.
TEST_P(InfoDatBare, LooksUpTheDataAsTheHeaderlessForm)
{
    const Lookup& c = GetParam();
    TempDir dir;
    const std::string bare = dir.file("cart.lyx"), dat = dir.file("carts.dat");
    write_file(bare, random_bytes(256 * 1024, 11));
    // There is no header to skip, so the sums from offset 0 are the data's.
    const Sums data = tool_sums(bare, 0);
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"DSIZE", "262144"}, {"DSHA", data.sha1}, {"DCRC", data.crc32}, {"DAT", dat}};
    write_text(dat, fill(std::string("<?xml version=\"1.0\"?>\n<datafile>\n") + c.games +
                             "</datafile>\n",
                         keys));

    RunResult r = run_info({"--dat", dat, bare});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "");
    const std::size_t at = r.out.find("  database: ");
    // The test must stop here on failure, because substr throws when given npos.
    ASSERT_NE(at, std::string::npos) << r.out;
    // Compares to the end of the output, so a second database line, or anything else after the
    // first, fails the test.
    EXPECT_EQ(r.out.substr(at), fill(c.expected, keys));
}

INSTANTIATE_TEST_SUITE_P(
    Bare, InfoDatBare,
    ::testing::Values(
        Lookup{"by sha1",
               "<game name=\"Demo\"><rom name=\"demo.lyx\" size=\"{DSIZE}\" crc=\"00000000\" "
               "sha1=\"{DSHA}\"/></game>\n",
               "  database: match: \"Demo\" (rom \"demo.lyx\"): the data without the header, by "
               "size and SHA-1\n",
               0},
        Lookup{"by crc", "<game name=\"Demo\"><rom name=\"demo.lyx\" size=\"{DSIZE}\" crc=\"{DCRC}\"/></game>\n",
               "  database: match: \"Demo\" (rom \"demo.lyx\"): the data without the header, by "
               "size and CRC32\n",
               0},
        Lookup{"near miss",
               "<game name=\"Demo\"><rom name=\"demo.lyx\" size=\"{DSIZE}\" crc=\"{DCRC}\" "
               "sha1=\"0000000000000000000000000000000000000000\"/></game>\n",
               "  database: no match; \"Demo\" (rom \"demo.lyx\") has the size of the data without "
               "the header (262,144 bytes) but other sums: a bad dump of a known cartridge?\n",
               1}),
    [](const ::testing::TestParamInfo<Lookup>& i) { return test_name(i.param.label); });

// 70 elements inside one another.
const std::string nested_deep = [] {
    std::string s;
    // Past the limit of 64 in the expected message; with datafile and game around them the depth
    // reaches 72.
    for (int i = 0; i < 70; ++i)
        s += "<a>";
    // Closing them keeps the text well-formed, so depth is the one reason to refuse it.
    for (int i = 0; i < 70; ++i)
        s += "</a>";
    return s;
}();

struct BadDat {
    const char* label;
    // A std::string where Lookup has a pointer, because the nested case joins its text at run
    // time.
    std::string content;  // "-": no file
    const char* message;  // after "pexaro-info: PATH"
};

void PrintTo(const BadDat& c, std::ostream* os)
{
    *os << c.label;
}

class InfoBadDat : public ::testing::TestWithParam<BadDat> {};

TEST_P(InfoBadDat, OneLineOnStandardErrorAndFailure)
{
    const BadDat& c = GetParam();
    TempDir dir;
    const std::string dat = dir.file("carts.dat");
    // A header alone is a valid image with both banks absent, so the failure has to come from the
    // database.
    write_file(dir.file("cart.lnx"), make_image(0, 0, {}));
    if (c.content != "-")
        write_text(dat, c.content);
    RunResult r = run_info({"--dat", dat, dir.file("cart.lnx")});
    EXPECT_EQ(r.status, 1);
    // Not even the image's own report may appear, so the tool has to refuse the database before it
    // prints anything.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "pexaro-info: " + dat + c.message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Files, InfoBadDat,
    ::testing::Values(
        BadDat{"missing", "-", ": cannot open: No such file or directory"},
        BadDat{"empty", "", ": line 1: not well-formed XML (no element found)"},
        BadDat{"unclosed", "<datafile>\n<game name=\"a\">\n", ": line 3: not well-formed XML "
               "(no element found)"},
        BadDat{"mismatched", "<datafile>\n<game>\n</rom></datafile>", ": line 3: not well-formed "
               "XML (mismatched tag)"},
        // Entities of its own would be expanded: a few lines could grow into gigabytes.
        BadDat{"entity declared",
               "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [\n<!ENTITY a \"aaaaaaaaaa\">\n"
               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n]>\n<datafile><game name=\"&b;\"/>"
               "</datafile>",
               ": line 3: the database declares an entity; entities are not expanded"},
        BadDat{"nested too deep",
               "<datafile>\n<game>" + nested_deep + "</game></datafile>",
               ": line 2: elements nested deeper than 64"},

        BadDat{"other root", "<?xml version=\"1.0\"?>\n<softwarelist/>\n",
               ": line 2: not a Logiqx datafile: the root element is <softwarelist>, not "
               "<datafile>"},
        BadDat{"rom without size", "<datafile>\n<game><rom name=\"a\" crc=\"1\"/></game>\n"
               "</datafile>", ": line 2: a rom without a size"},
        BadDat{"size not a number", "<datafile><game><rom size=\"12k\"/></game></datafile>",
               ": line 1: a rom's size is not a decimal number"},
        BadDat{"crc too long", "<datafile><game><rom size=\"1\" crc=\"123456789\"/></game>"
               "</datafile>", ": line 1: a rom's crc is not 1 to 8 hexadecimal digits"},
        BadDat{"sha1 not hex", "<datafile><game><rom size=\"1\" sha1=\"xyz\"/></game>"
               "</datafile>", ": line 1: a rom's sha1 is not 40 hexadecimal digits"}),
    [](const ::testing::TestParamInfo<BadDat>& i) { return test_name(i.param.label); });

// XML from outside is untrusted: a DTD's external entity must not be read.
TEST(InfoDatFile, LoadsNoExternalEntity)
{
    TempDir dir;
    write_text(dir.file("secret"), "SECRET-MARKER");
    write_file(dir.file("cart.lnx"), make_image(0, 0, {}));
    // If the entity were loaded, the marker would end up in the game's name. The entry fits the
    // image, whose data is empty: size 0, and the CRC32 of no bytes is 0. A match would print that
    // name.
    write_text(dir.file("carts.dat"),
               "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [<!ENTITY x SYSTEM \"file://" +
                   dir.file("secret") + "\">]>\n<datafile><game name=\"&x;\"><rom name=\"r\" "
                   "size=\"0\" crc=\"0\"/></game></datafile>\n");
    RunResult r = run_info({"--dat", dir.file("carts.dat"), dir.file("cart.lnx")});
    // The search is case-sensitive, so an error that quotes the path of the file named secret
    // doesn't count.
    EXPECT_EQ(r.out.find("SECRET"), std::string::npos);
    EXPECT_EQ(r.err.find("SECRET"), std::string::npos);
}

}  // namespace
