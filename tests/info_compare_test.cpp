// pexaro-info --compare: pairs of images built to show each pattern a faulty
// box or cartridge leaves, and the diagnosis drawn from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "info/compare.h"
#include "info/diagnose.h"
#include "tests/info_support.h"

namespace {

// Bank 0 of 512-byte pages, bank 1 of 256-byte pages: a bank address of
// bank 0 has 9 counter bits under 8 page latch bits.
constexpr std::size_t bank0_bytes = 256 * 512;
// 131,072 + 65,536 = 196,608 bytes, the total that the expected messages below spell out.
constexpr std::size_t all_bytes = bank0_bytes + 256 * 256;

using Bytes = std::vector<std::uint8_t>;

// The clean dump's data, and reads of it through a fault in bank 0.
Bytes clean() { return random_bytes(all_bytes, 21); }

// Applies a fault to bank 0 alone: read gets the untouched data and an address, and returns the
// byte the faulty read would give. Writing to a separate copy matters for address faults, which
// fetch a byte from elsewhere and must not find one already altered. Bank 1 stays clean.
Bytes in_bank0(const std::function<std::uint8_t(const Bytes&, std::size_t)>& read)
{
    Bytes d = clean(), out = d;
    for (std::size_t x = 0; x < bank0_bytes; ++x)
        out[x] = read(d, x);
    return out;
}

// A dump that stopped early: the first n bytes, with both banks' layout unchanged up to there.
Bytes first(std::size_t n)
{
    Bytes d = clean();
    d.resize(n);
    return d;
}

// Single-bit errors at pseudo-random places in bank 0, the same for the same seed. count is an
// upper limit on the bytes that differ: two flips may fall in one byte, and two of the same bit
// cancel out.
Bytes flipped(std::size_t count, std::uint32_t seed)
{
    Bytes d = clean();
    Bytes r = random_bytes(count * 4, seed);
    for (std::size_t i = 0; i < count; ++i) {
        // Each flip uses four random bytes: three make a 24-bit number reduced to an address in
        // bank 0, and the low three bits of the fourth pick the bit.
        std::size_t at = (r[4 * i] | r[4 * i + 1] << 8 | r[4 * i + 2] << 16) % bank0_bytes;
        d[at] ^= std::uint8_t(1 << (r[4 * i + 3] & 7));
    }
    return d;
}

// Two dumps and the single finding expected from them. file is 0 when A is at fault, 1 when B is,
// and -1 when the pattern cannot tell which one is wrong.
struct Pair {
    const char* label;
    Bytes a, b;
    FindingKind kind;
    int bank;
    int bit;  // the data or address bit; for page_start the span
    int value, file;
    std::uint32_t address = 0;  // lost_contact: where the run begins
};

// Fills in bank 0 and address 0; a case that needs others changes them on the entry after adding
// it.
Pair pair(const char* label, Bytes a, Bytes b, FindingKind kind, int bit = 0, int value = 0,
          int file = -1)
{
    return Pair{label, std::move(a), std::move(b), kind, 0, bit, value, file, 0};
}

// One entry per kind of fault, with the fault sometimes in A and sometimes in B, so that a
// diagnosis which always blamed the same file would fail.
std::vector<Pair> pairs()
{
    std::vector<Pair> p;
    // The mask ~8 clears bit 3 throughout bank 0 of B, hence bit 3, value 0, file 1.
    p.push_back(pair("data bit stuck at 0 in B", clean(),
                     in_bank0([](const Bytes& d, std::size_t x) { return std::uint8_t(d[x] & ~8); }),
                     FindingKind::data_bit, 3, 0, 1));
    p.push_back(pair("data bit stuck at 1 in A",
                     in_bank0([](const Bytes& d, std::size_t x) { return std::uint8_t(d[x] | 0x40); }),
                     clean(), FindingKind::data_bit, 6, 1, 0));
    // Clearing address bit 4 makes 0x13 return the byte at 0x03. Bits 0 to 8 are counter bits, so
    // this repeats data within a page.
    p.push_back(pair("counter line stuck at 0 in B", clean(),
                     in_bank0([](const Bytes& d, std::size_t x) { return d[x & ~std::size_t(16)]; }),
                     FindingKind::address_bit, 4, 0, 1));
    // Bit 11 is the third page bit, as pages start at bit 9: page 1 returns page 5's data, while
    // pages that have the bit set already read correctly.
    p.push_back(pair("page line stuck at 1 in A",
                     in_bank0([](const Bytes& d, std::size_t x) { return d[x | 1u << 11]; }),
                     clean(), FindingKind::address_bit, 11, 1, 0));
    p.push_back(pair("noisy link", clean(), flipped(40, 5), FindingKind::scattered));
    // The addresses lie in pages 1 and 175. Both bytes differ in the same bit, yet two bytes are
    // too few to be called a stuck data line.
    p.push_back(pair("one misread", clean(), in_bank0([](const Bytes& d, std::size_t x) {
                         return x == 700 || x == 90000 ? std::uint8_t(d[x] ^ 0x10) : d[x];
                     }),
                     FindingKind::few_bytes));
    // Inverting every byte makes the whole page differ, with no data bit standing out.
    p.push_back(pair("two bad pages", clean(), in_bank0([](const Bytes& d, std::size_t x) {
                         std::size_t page = x / 512;
                         return page == 3 || page == 200 ? std::uint8_t(~d[x]) : d[x];
                     }),
                     FindingKind::few_pages));
    // 0x5a flips four bits at once, so the position in the page is the only pattern. The 3 passed
    // for bit is the span: offsets 0, 1 and 2.
    p.push_back(pair("start of every page", clean(), in_bank0([](const Bytes& d, std::size_t x) {
                         return x % 512 < 3 ? std::uint8_t(d[x] ^ 0x5a) : d[x];
                     }),
                     FindingKind::page_start, 3));
    // A cartridge that lost contact reads 0xFF on every data line from then on.
    Bytes pulled = clean();
    // The run goes on through all of bank 1, but one loss of contact must still give one finding,
    // placed where it began in bank 0.
    std::fill(pulled.begin() + 70000, pulled.end(), 0xff);
    p.push_back(pair("pulled in bank 0", clean(), pulled, FindingKind::lost_contact, 0, 0xff, 1));
    p.back().address = 70000;
    Bytes lost1 = clean();
    // The fill starts 3100 bytes into bank 1, and the expected address is counted from the start
    // of that bank and not of the file.
    std::fill(lost1.begin() + bank0_bytes + 3100, lost1.end(), 0xff);
    p.push_back(pair("lost in bank 1", lost1, clean(), FindingKind::lost_contact, 0, 0xff, 0));
    p.back().bank = 1;
    p.back().address = 3100;
    // All zeros is a lost contact as well, beginning at address 0; without this case the diagnosis
    // could be tied to 0xFF alone.
    p.push_back(pair("zeros throughout", clean(), Bytes(all_bytes, 0), FindingKind::lost_contact, 0,
                     0x00, 1));
    return p;
}

void PrintTo(const Pair& p, std::ostream* os)
{
    *os << p.label;
}

class InfoCompare : public ::testing::TestWithParam<Pair> {};

// Checks the diagnosis as data, below the level of the printed text: both dumps go through real
// image files, compare_images() and diagnose().
TEST_P(InfoCompare, DiagnosesThePattern)
{
    const Pair& c = GetParam();
    TempDir dir;
    write_file(dir.file("a.lnx"), make_image(512, 256, c.a));
    write_file(dir.file("b.lnx"), make_image(512, 256, c.b));

    // Static, so it is shared by the cases that run in one process; the checks rely on
    // compare_images() setting it afresh each time.
    static Comparison cmp;
    int failed = -1;
    ASSERT_EQ(compare_images(dir.file("a.lnx").c_str(), dir.file("b.lnx").c_str(), &cmp, &failed,
                             nullptr, nullptr),
              ImageStatus::ok);
    Finding f[findings_max];
    // Exactly one finding is wanted. A stuck address line, for example, also changes many data
    // bits, and must not be reported a second time as something else. The assertion also guards
    // the reads of f[0] below.
    ASSERT_EQ(diagnose(cmp, f), 1);
    EXPECT_EQ(f[0].kind, c.kind);
    EXPECT_EQ(f[0].bank, c.bank);
    EXPECT_EQ(f[0].file, c.file);
    // bit and value mean something only for certain kinds, so the remaining kinds are checked by
    // kind, bank and file alone.
    if (c.kind == FindingKind::data_bit || c.kind == FindingKind::address_bit) {
        EXPECT_EQ(f[0].bit, c.bit);
        EXPECT_EQ(f[0].value, c.value);
    }
    if (c.kind == FindingKind::lost_contact) {
        EXPECT_EQ(f[0].value, c.value);
        EXPECT_EQ(f[0].address, c.address);
    }
    if (c.kind == FindingKind::page_start) {
        // Here the pair's bit field carries the span, as set in pairs().
        EXPECT_EQ(f[0].span, c.bit);
    }
    if (c.kind == FindingKind::few_pages) {
        // These numbers belong to the "two bad pages" case; a second few_pages case would need its
        // expected pages carried in Pair. The count is asserted first so that page[1] is known to
        // be filled.
        ASSERT_EQ(f[0].pages, 2);
        EXPECT_EQ(f[0].page[0], 3);
        EXPECT_EQ(f[0].page[1], 200);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, InfoCompare, ::testing::ValuesIn(pairs()),
                         [](const ::testing::TestParamInfo<Pair>& i) {
                             // GoogleTest wants parameter names that are unique within the suite,
                             // so two labels must not turn into the same name.
                             return test_name(i.param.label);
                         });

// What a user sees: one line per finding, and the exit status.
struct Transcript {
    // Only B varies: A is the clean dump in every one of these cases.
    const char* label;
    Bytes b;
    // Searched for as a substring, so a case can stop short of figures that depend on the random
    // data. About half of the 131,072 bytes have bit 3 set, which is why one text ends at "65,".
    const char* finding;  // part of a finding line, {A} and {B} for the files' paths
    int status;
};

// The temporary folder differs from run to run, so paths can be put into the expected text only
// once the test has its own folder.
std::string with_paths(const std::string& text, const TempDir& dir)
{
    return fill(text, {{"A", dir.file("a.lnx")}, {"B", dir.file("b.lnx")}});
}

void PrintTo(const Transcript& t, std::ostream* os)
{
    *os << t.label;
}

class InfoCompareLine : public ::testing::TestWithParam<Transcript> {};

// Runs the program itself and looks for one piece of its output. Standard error must stay empty
// even when the dumps differ, because a difference is a result and not an error.
TEST_P(InfoCompareLine, PrintsTheFinding)
{
    const Transcript& c = GetParam();
    TempDir dir;
    write_file(dir.file("a.lnx"), make_image(512, 256, clean()));
    write_file(dir.file("b.lnx"), make_image(512, 256, c.b));
    RunResult r = run_info({"--compare", dir.file("a.lnx"), dir.file("b.lnx")});
    // 0 is for identical data; each of the cases with a finding expects 1.
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "");
    // The whole output is printed on failure, since a missing substring says little on its own.
    EXPECT_NE(r.out.find(with_paths(c.finding, dir)), std::string::npos) << r.out;
}

// Some faults appear twice, once for the start of the line and once for its end, with the varying
// count between the two left unchecked.
INSTANTIATE_TEST_SUITE_P(
    Lines, InfoCompareLine,
    ::testing::Values(
        Transcript{"identical", clean(), "  identical: the same 196,608 bytes of cartridge data\n",
                   0},
        Transcript{"data bit",
                   in_bank0([](const Bytes& d, std::size_t x) { return std::uint8_t(d[x] & ~8); }),
                   "  finding: bank 0: bit 3 reads 0 in 65,", 1},
        Transcript{"data bit whole line",
                   in_bank0([](const Bytes& d, std::size_t x) { return std::uint8_t(d[x] & ~8); }),
                   " bytes of {B} where {A} has 1, and 0 in every byte of {B}: data line D3 was "
                   "stuck at 0 when {B} was read; check the slot's D3 contact and read again\n",
                   1},
        Transcript{"address line",
                   in_bank0([](const Bytes& d, std::size_t x) { return d[x & ~std::size_t(256)]; }),
                   "  finding: bank 0: the bytes with address bit 8 (counter bit 8) set differ", 1},
        Transcript{"noise", flipped(40, 5),
                   " bytes differ, scattered over ", 1},
        Transcript{"noise whole line", flipped(40, 5),
                   " pages with no pattern in their data bits or addresses: a noisy link or a "
                   "dirty contact; clean the cartridge's contacts, check the cable, and read "
                   "again: a third read tells which dump is right\n", 1},
        Transcript{"pulled", [] {
                       Bytes d = clean();
                       // 70000 is 136 * 512 + 368, which is the page 0x88 and offset 0x170 in the
                       // expected line.
                       std::fill(d.begin() + 70000, d.end(), 0xff);
                       return d;
                   }(),
                   "  finding: {B} reads 0xFF from bank 0 page 0x88 offset 0x170 on: the cartridge "
                   "lost contact or was pulled; reseat it and read again\n",
                   1},
        Transcript{"short", first(1000),
                   "  finding: {B} holds only 1,000 of its 196,608 bytes of data: the read or "
                   "the copy stopped early; the rest is not compared\n", 1}));

// One byte is changed in each bank, to show that page and offset are worked out with that bank's
// own page size.
TEST(InfoCompareList, ListsEveryDifferingByteInFileOrder)
{
    TempDir dir;
    Bytes b = clean();
    b[5] ^= 0x01;
    // Page 7, offset 0x1f of bank 1, whose pages are 256 bytes long and begin after all of bank 0.
    b[bank0_bytes + 256 * 7 + 0x1f] ^= 0x80;
    write_file(dir.file("a.lnx"), make_image(512, 256, clean()));
    write_file(dir.file("b.lnx"), make_image(512, 256, b));
    const Bytes a = clean();
    // Room for 159 characters a line, both paths included; with a very long temporary path
    // snprintf would cut the expected text short.
    char line[2][160];
    std::snprintf(line[0], sizeof line[0], "bank 0 page 0x00 offset 0x005: %02x in %s, %02x in %s\n",
                  a[5], dir.file("a.lnx").c_str(), b[5], dir.file("b.lnx").c_str());
    const std::size_t at = bank0_bytes + 256 * 7 + 0x1f;
    std::snprintf(line[1], sizeof line[1], "bank 1 page 0x07 offset 0x01f: %02x in %s, %02x in %s\n",
                  a[at], dir.file("a.lnx").c_str(), b[at], dir.file("b.lnx").c_str());
    RunResult r = run_info({"--list", "--compare", dir.file("a.lnx"), dir.file("b.lnx")});
    EXPECT_EQ(r.status, 1);
    // rfind() with position 0 can match only at the very start, so the two lines must come first,
    // in this order and with nothing between them.
    EXPECT_EQ(r.out.rfind(std::string(line[0]) + line[1], 0), 0u) << r.out;
}

// Bank 0 has 512-byte pages in one file and 256-byte pages in the other, so its bytes have no
// common addresses; bank 1 is the same in both and must still be compared.
TEST(InfoCompareLayout, BanksOfDifferentSizesAreNotCompared)
{
    TempDir dir;
    Bytes a = clean();
    // A read whose counter's top line was stuck: the analysis saw 256-byte pages.
    Bytes half(2 * 256 * 256);
    std::copy(a.begin(), a.begin() + 256 * 256, half.begin());
    // Bank 1 now begins 65,536 bytes into the data where A has it at 131,072. Finding no
    // differences in it shows that banks are matched by number and not by file offset.
    std::copy(a.begin() + long(bank0_bytes), a.end(), half.begin() + 256 * 256);
    write_file(dir.file("a.lnx"), make_image(512, 256, a));
    write_file(dir.file("b.lnx"), make_image(256, 256, half));
    RunResult r = run_info({"--compare", dir.file("a.lnx"), dir.file("b.lnx")});
    // The status is 1 although no compared byte differs: a bank that could not be compared rules
    // out "identical".
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("  bank 0: 512-byte pages in " + dir.file("a.lnx") + ", 256-byte pages in " +
                         dir.file("b.lnx") + ": not compared\n"),
              std::string::npos) << r.out;
    // Bank 1 still lines up with bank 1.
    EXPECT_NE(r.out.find("  bank 1: 0 of 65,536 bytes differ"), std::string::npos) << r.out;
    // The search begins at "'s pages", so the test does not pin down which file the message names.
    EXPECT_NE(r.out.find("'s pages repeat at half their length, as when address line A8, the "
                         "counter's top line for this bank, is stuck; check the slot's A8 "
                         "contact and read again\n"), std::string::npos) << r.out;
}

// Bare ROM data (the .lyx form) against an image or other bare data: the
// data is compared in the image's banks, or, both bare, in the banks the
// length allows with bank 0 the largest; a length that differs is refused.
struct BareCase {
    const char* label;
    // Non-zero writes A without a header too, under the .lyx name.
    int a_bare;
    Bytes b;  // always bare
    // The complete expected output, not a part of it as in Transcript; empty where the comparison
    // is refused.
    std::string out;
    const char* err;
    int status;
};

void PrintTo(const BareCase& c, std::ostream* os)
{
    *os << c.label;
}

// 90000 is 175 * 512 + 400, the page 0xaf and offset 0x190 quoted in one_byte_lines; the two have
// to change together.
Bytes one_byte_off()
{
    Bytes d = clean();
    d[90000] ^= 0x04;
    return d;
}

// What one_byte_off() gives against the clean data in 512- and 256-byte banks.
const std::string one_byte_lines =
    "  bank 0: 1 of 131,072 bytes differ, in 1 of 256 pages\n"
    "  bank 1: 0 of 65,536 bytes differ, in 0 of 256 pages\n"
    "  finding: bank 0: only 1 differing byte (page 0xaf offset 0x190): too few for a pattern, as "
    "from one misread on a noisy link or a contact; read again and keep the dump that a third "
    "read agrees with\n";

class InfoCompareBare : public ::testing::TestWithParam<BareCase> {};

// Output and error text are compared whole, so an extra line or a changed word fails the case.
TEST_P(InfoCompareBare, ComparesTheDataInTheImagesBanks)
{
    const BareCase& c = GetParam();
    TempDir dir;
    const std::string a = dir.file(c.a_bare ? "a.lyx" : "a.lnx"), b = dir.file("b.lyx");
    // A has the same data either way; only the header that states the banks is there or not.
    write_file(a, c.a_bare ? clean() : make_image(512, 256, clean()));
    write_file(b, c.b);
    RunResult r = run_info({"--compare", a, b});
    const std::vector<std::pair<std::string, std::string>> paths = {{"A", a}, {"B", b}};
    EXPECT_EQ(r.out, fill(c.out, paths));
    EXPECT_EQ(r.err, fill(c.err, paths));
    EXPECT_EQ(r.status, c.status);
}

// The first three cases have equal lengths and are compared, with or without a header to give the
// banks. The last two hold 65,536 bytes against 196,608 and are refused: nothing on standard
// output, one message on standard error, status 1.
INSTANTIATE_TEST_SUITE_P(
    Pairs, InfoCompareBare,
    ::testing::Values(
        BareCase{"image and the same data", 0, clean(),
                 "{A} and {B}:\n"
                 "  {B}: bare ROM data, read in the banks of {A}'s header\n"
                 "  bank 0: 0 of 131,072 bytes differ, in 0 of 256 pages\n"
                 "  bank 1: 0 of 65,536 bytes differ, in 0 of 256 pages\n"
                 "  identical: the same 196,608 bytes of cartridge data\n",
                 "", 0},
        BareCase{"image and one byte off", 0, one_byte_off(),
                 std::string("{A} and {B}:\n"
                             "  {B}: bare ROM data, read in the banks of {A}'s header\n") +
                     one_byte_lines,
                 "", 1},
        BareCase{"both bare", 1, one_byte_off(),
                 std::string("{A} and {B}:\n"
                             "  both files are bare ROM data, which does not state its banks: "
                             "taken as bank 0 of 512-byte pages and bank 1 of 256-byte pages (the "
                             "banks, pages and offsets below assume it)\n") +
                     one_byte_lines,
                 "", 1},
        BareCase{"image and a shorter bare file", 0, first(65536), "",
                 "pexaro-info: {B}: 65,536 bytes of bare ROM data, where the header of {A} gives "
                 "196,608 bytes of data: without a header its banks cannot be lined up; nothing "
                 "compared\n",
                 1},
        BareCase{"both bare of two lengths", 1, first(65536), "",
                 "pexaro-info: {B}: 65,536 bytes of bare ROM data, where {A} holds 196,608: "
                 "without headers their banks cannot be lined up; nothing compared\n",
                 1}),
    [](const ::testing::TestParamInfo<BareCase>& i) { return test_name(i.param.label); });

// Ten bytes cannot hold the 64-byte header. The good file A must not lead to any output either,
// and as differing dumps also give status 1, it is the message on standard error that sets this
// case apart.
TEST(InfoCompareLayout, ABadFileIsOneLineOnStandardError)
{
    TempDir dir;
    write_file(dir.file("a.lnx"), make_image(512, 256, clean()));
    write_file(dir.file("b.lnx"), Bytes(10, 0));
    RunResult r = run_info({"--compare", dir.file("a.lnx"), dir.file("b.lnx")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "pexaro-info: " + dir.file("b.lnx") +
                         ": truncated header: 10 bytes, fewer than the 64 of an image's header\n");
}

}  // namespace
