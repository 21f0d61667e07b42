// READ and VERIFY through pexaro-sim on generated cartridges: the image byte
// for byte, the whole console transcript and the exit status.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The text printed for one page. With a one-digit bank and a three-digit page it is 34 characters
// long, and the verifying text below is 36, which is why those two numbers are passed to the
// progress helpers.
const char* reading = "Reading BANK%d: Page <%03d> of <256>";
const char* verifying = "Verifying BANK%d: Page <%03d> of <256>";
// The blanks before the newline count, because transcripts are compared byte for byte. A verified
// page's progress text ends in backspaces, so a closing line is printed over it and the blanks
// wipe out what would stay visible.
const std::string read_ok = "READ     : OK                         \n";
const std::string verify_ok = "VERIFY   : OK                       \n";
const std::string verify_failed = "VERIFY   : FAILED                   \n";

// Builds the expected image: bank 0's bytes directly followed by bank 1's, behind a header with
// both page sizes. An absent bank is given as an empty vector with page size 0. The default names
// are capitals because the tests pass "name" and "maker" to read, which stores them in capitals.
Bytes image_of(const Bytes& rom0, std::uint16_t ps0, const Bytes& rom1, std::uint16_t ps1,
               const std::string& name = "NAME", const std::string& maker = "MAKER")
{
    Bytes data = rom0;
    data.insert(data.end(), rom1.begin(), rom1.end());
    return image_bytes(ps0, ps1, data, name, maker);
}

// Always gives both lines, so a run that stops after analysing bank 0 has to spell out its single
// line instead.
std::string analyse(const char* bank0, const char* bank1)
{
    return std::string("ANALYSE  : BANK0 ") + bank0 + "\nANALYSE  : BANK1 " + bank1 + "\n";
}

// Turns a page size into the bank size the analysis prints. A bank has 256 pages, so 512-byte
// pages give 512 * 256 = 131072 bytes, or 128K. Page size 0, an absent bank, falls through to N/A.
const char* size_name(std::uint16_t ps)
{
    switch (ps) {
    case 256: return "64K";
    case 512: return "128K";
    case 1024: return "256K";
    case 2048: return "512K";
    }
    return "N/A";
}

// The verification's progress texts for pages 1 to last of a bank, with the
// lines printed after a page's backspaces.
std::string verify_pages(int bank, int last, const std::map<int, std::string>& after = {})
{
    // Keys in the map are page numbers as displayed, starting at 1, while mismatch lines count
    // pages from 0. A difference in page 5 therefore belongs under key 6.
    std::string s;
    for (int p = 1; p <= last; ++p) {
        s += progress_text(verifying, bank, p, 36);
        auto it = after.find(p);
        if (it != after.end())
            s += it->second;
    }
    return s;
}

// Page and offset are printed in hexadecimal and count from 0: mismatch(1, 200, 255) gives
// BANK<1>:PAGE<c8>:OFFSET<0ff>.
std::string mismatch(int bank, int page, int offset)
{
    char buf[80];
    std::snprintf(buf, sizeof buf, "VERIFY   : Mismatch in BANK<%d>:PAGE<%02x>:OFFSET<%03x>\n", bank, page, offset);
    return buf;
}

// Holds the simulated cartridge of one test. Call insert() or set sim directly before pexaro(),
// since sim decides what the simulator sees; rom0 and rom1 keep the contents for building expected
// images.
class Cartridge : public ::testing::Test {
protected:
    TempDir dir;
    Bytes rom0, rom1;
    std::vector<std::string> sim;  // pexaro-sim's options for the cartridge

    // Takes the page size of each bank in bytes, 0 meaning that the bank is absent.
    void insert(std::uint16_t ps0, std::uint16_t ps1)
    {
        // A test may change cartridges halfway, so the options start afresh. Bank files of an
        // earlier call may remain in the directory, but no option names them any more.
        sim.clear();
        rom0 = ps0 ? random_rom(ps0, 11) : Bytes();
        rom1 = ps1 ? random_rom(ps1, 22) : Bytes();
        if (ps0) {
            write_file(dir.file("bank0.rom"), rom0);
            sim.insert(sim.end(), {"--bank0", dir.file("bank0.rom")});
        }
        if (ps1) {
            write_file(dir.file("bank1.rom"), rom1);
            sim.insert(sim.end(), {"--bank1", dir.file("bank1.rom")});
        }
        // An empty option list would not mean an empty slot: the simulator then presents its demo
        // cartridge, as DemoCartridgeReadsAndVerifies relies on.
        if (!ps0 && !ps1)
            sim.push_back("--no-cart");
    }

    // The simulator's options come before "--" and the tool's arguments after it. Working on a
    // copy leaves sim ready for the next run with the same cartridge.
    RunResult pexaro(const std::vector<std::string>& args)
    {
        std::vector<std::string> a = sim;
        a.push_back("--");
        a.insert(a.end(), args.begin(), args.end());
        return run_sim(a);
    }
};

TEST_F(Cartridge, ReadWritesHeaderAndPagesForEveryBankSize)
{
    // Each length is 64 header bytes plus 256 pages of every bank present: for 256 and 2048 that
    // is 64 + 256 * 2304 = 589888.
    struct Case {
        std::uint16_t ps0, ps1;
        long length;
    } cases[] = {{0, 0, 64},           {256, 0, 65600},     {512, 0, 131136}, {1024, 1024, 524352},
                 {2048, 0, 524352},    {0, 256, 65600},     {256, 2048, 589888}};
    for (const Case& c : cases) {
        insert(c.ps0, c.ps1);
        // With -n no verification follows, so the transcript has one analysis and ends at the READ
        // line. All cases write the same file, so a short image after a longer one also shows that
        // no old tail is left behind.
        RunResult r = pexaro({"-n", "read", dir.file("cart.lnx"), "name", "maker"});
        std::string expect = "LOOPBACK : OK\n" + analyse(size_name(c.ps0), size_name(c.ps1));
        if (c.ps0)
            expect += progress_run(reading, 0, 34);
        if (c.ps1)
            expect += progress_run(reading, 1, 34);
        expect += read_ok;
        EXPECT_EQ(r.out, expect) << c.ps0 << "/" << c.ps1;
        // The tool's exit status is 1 for success and 0 for failure, the reverse of the usual
        // shell convention.
        EXPECT_EQ(r.status, 1);
        Bytes img = read_file(dir.file("cart.lnx"));
        EXPECT_EQ(long(img.size()), c.length);
        EXPECT_TRUE(img == image_of(rom0, c.ps0, rom1, c.ps1)) << c.ps0 << "/" << c.ps1;
    }
}

// Without -n a read goes on to verify the new file. The banks are analysed a second time, but the
// loopback line appears only once.
TEST_F(Cartridge, ReadThenVerifyTranscript)
{
    insert(256, 512);
    RunResult r = pexaro({"read", dir.file("cart.lnx"), "name", "maker"});
    EXPECT_EQ(r.out, "LOOPBACK : OK\n" + analyse("64K", "128K") + progress_run(reading, 0, 34) +
                         progress_run(reading, 1, 34) + read_ok + analyse("64K", "128K") + verify_pages(0, 256) +
                         verify_pages(1, 256) + verify_ok);
    EXPECT_EQ(r.status, 1);

    // Quiet mode must change only the output: the file has to equal the one from the talkative
    // run.
    r = pexaro({"-q", "read", dir.file("quiet.lnx"), "name", "maker"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(dir.file("quiet.lnx")), read_file(dir.file("cart.lnx")));
}

TEST_F(Cartridge, NamesAreStoredInCapitalsAndFillTheirFields)
{
    // With no banks the image is the header alone, hence the 64 bytes expected below.
    insert(0, 0);
    std::string name = "a 32 character name, in full ok", maker = "sixteen chars ok";
    // The 31 characters above plus this one fill the 32-byte name field exactly. The asserts guard
    // the literals, since a shorter text would no longer test the limit.
    name += "!";
    ASSERT_EQ(name.size(), 32u);
    ASSERT_EQ(maker.size(), 16u);
    // Words between the file name and the last two are passed over.
    RunResult r = pexaro({"-n", "read", dir.file("Names.lnx"), "ignored", "too", name, maker});
    EXPECT_EQ(r.status, 1);
    Bytes img = read_file(dir.file("Names.lnx"));
    ASSERT_EQ(img.size(), 64u);
    // The name takes bytes 10 to 41 and the maker 42 to 57. Both are full, so no terminator
    // separates them, and byte 58 shows that the maker did not run past its field.
    EXPECT_EQ(std::string(img.begin() + 10, img.begin() + 42), "A 32 CHARACTER NAME, IN FULL OK!");
    EXPECT_EQ(std::string(img.begin() + 42, img.begin() + 58), "SIXTEEN CHARS OK");
    EXPECT_EQ(img[58], 0);
}

TEST_F(Cartridge, ReadFailures)
{
    insert(256, 0);
    const std::string failed = "ERROR    : Cartridge read failed\n";
    // A file that cannot be created: the analyses, then only the closing line.
    // Standard output blames nothing; standard error has the system's reason.
    RunResult r = pexaro({"read", dir.file("no/such/dir.lnx"), "n", "m"});
    EXPECT_EQ(r.out, "LOOPBACK : OK\n" + analyse("64K", "N/A") + failed);
    EXPECT_EQ(r.err, "pexaro: cannot write " + dir.file("no/such/dir.lnx") + ": No such file or directory\n");
    EXPECT_EQ(r.status, 0);
    // Quiet mode silences the system's reason on standard error as well.
    r = pexaro({"-q", "read", dir.file("no/such/dir.lnx"), "n", "m"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");

    // An empty name names no file, and nothing is made beside it either.
    std::vector<std::string> args = sim;
    // Calls run_sim directly in order to pass the test's directory too, which is where the check
    // below looks for a stray ".part" file.
    args.insert(args.end(), {"--", "read", "", "n", "m"});
    r = run_sim(args, "", dir.path());
    EXPECT_EQ(r.out, "LOOPBACK : OK\n" + analyse("64K", "N/A") + failed);
    EXPECT_EQ(r.status, 0);
    struct stat st;
    EXPECT_NE(stat(dir.file(".part").c_str(), &st), 0);

    // A full disk shows when the first buffer is handed over, inside bank 0.
    r = pexaro({"-n", "read", "/dev/full", "n", "m"});
    // The leading newline is there because the error interrupts a line of progress text. The
    // header-only case further down has no progress text and so no such newline.
    const std::string tail = "\nERROR    : Disk write operation failed on /dev/full\n" + failed;
    // Only the end is compared, as the number of pages shown before the failure depends on the
    // buffer size. Without this assert a shorter output would make the subtraction wrap and substr
    // throw.
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_EQ(r.out.find(read_ok), std::string::npos);
    EXPECT_EQ(r.status, 0);

    // A header alone fits the buffer: the failure shows only when the file is closed.
    insert(0, 0);
    r = pexaro({"-n", "read", "/dev/full", "n", "m"});
    EXPECT_EQ(r.out, "LOOPBACK : OK\n" + analyse("N/A", "N/A") +
                         "ERROR    : Disk write operation failed on /dev/full\n" + failed);
    EXPECT_EQ(r.status, 0);
}

TEST_F(Cartridge, BadBankFailsReadAndLeavesTheFileAlone)
{
    // 4096-byte pages repeat at no span the analysis knows.
    rom0 = random_rom(4096, 5);
    // The options are set by hand here, because this page size is outside the ones size_name()
    // knows.
    write_file(dir.file("big.rom"), rom0);
    sim = {"--bank0", dir.file("big.rom")};
    write_file(dir.file("old.lnx"), Bytes{1, 2, 3});
    RunResult r = pexaro({"read", dir.file("old.lnx"), "n", "m"});
    EXPECT_EQ(r.out, "LOOPBACK : OK\n" + analyse("Bad cartridge", "N/A") + "ERROR    : Cartridge read failed\n");
    EXPECT_EQ(r.status, 0);
    // The three old bytes must survive: a failed analysis has to stop the read before the target
    // file is touched.
    EXPECT_EQ(read_file(dir.file("old.lnx")), (Bytes{1, 2, 3}));

    // An image that records no bank 0 does not match a bad bank 0.
    write_file(dir.file("empty.lnx"), image_of({}, 0, {}, 0));
    // The mismatch in bank 0 ends the run at once, so no line for bank 1 is expected.
    r = pexaro({"verify", dir.file("empty.lnx")});
    EXPECT_EQ(r.out, "LOOPBACK : OK\nANALYSE  : BANK0 Bad cartridge\nERROR    : Cartridge BANK0 size mismatch\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(Cartridge, VerifyRefusesBadFilesBeforeComparing)
{
    insert(256, 0);
    const std::string f = dir.file("t.lnx");
    Bytes good = image_of(rom0, 256, {}, 0);
    // Returns a copy of the good image with one byte replaced, so each case differs from a valid
    // file in a single respect.
    auto altered = [&](std::size_t at, std::uint8_t v) {
        Bytes b = good;
        b[at] = v;
        return b;
    };
    // The expected texts also fix the order of the checks. Header faults are reported before any
    // analysis, a wrong bank 0 size before bank 1 is analysed. The last image holds three whole
    // pages and 100 bytes of the fourth, so progress reaches page 4 before the read error.
    struct Case {
        const char* what;
        Bytes image;
        std::string out;
    } cases[] = {
        {"wrong magic", altered(1, 'X'), "ERROR    : " + f + " is not a lynx image\n"},
        {"byte 4 not 0", altered(4, 1), "ERROR    : " + f + " is not a lynx image\n"},
        {"version 2", altered(8, 2), "ERROR    : " + f + " has wrong version information\n"},
        {"version 0x0101", altered(9, 1), "ERROR    : " + f + " has wrong version information\n"},
        {"short header", Bytes(good.begin(), good.begin() + 63), "ERROR    : Disk read operation failed on " + f + "\n"},
        {"bank 0 size", image_of(random_rom(512, 11), 512, {}, 0),
         "ANALYSE  : BANK0 64K\nERROR    : Cartridge BANK0 size mismatch\n"},
        {"bank 1 size", image_of(rom0, 256, random_rom(256, 1), 256),
         analyse("64K", "N/A") + "ERROR    : Cartridge BANK1 size mismatch\n"},
        {"cut inside a page", Bytes(good.begin(), good.begin() + 64 + 256 * 3 + 100),
         analyse("64K", "N/A") + verify_pages(0, 4) + "\nERROR    : Disk read operation failed on " + f + "\n"},
    };
    for (const Case& c : cases) {
        // The same path is rewritten for each case because the expected messages contain it.
        write_file(f, c.image);
        RunResult r = pexaro({"verify", f});
        EXPECT_EQ(r.out, "LOOPBACK : OK\n" + c.out) << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
    }
    RunResult r = pexaro({"verify", dir.file("missing.lnx")});
    EXPECT_EQ(r.out, "LOOPBACK : OK\nERROR    : Could not open " + dir.file("missing.lnx") + "\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(Cartridge, VerifyAcceptsWhatTheFormatAllows)
{
    insert(256, 0);
    const std::string f = dir.file("t.lnx");
    // Neither different names nor bytes after the last page make a verification fail.
    Bytes trailing = image_of(rom0, 256, {}, 0, "OTHER NAME", "OTHER MAKER");
    trailing.insert(trailing.end(), {9, 9, 9});
    write_file(f, trailing);
    RunResult r = pexaro({"verify", f});
    EXPECT_EQ(r.out, "LOOPBACK : OK\n" + analyse("64K", "N/A") + verify_pages(0, 256) + verify_ok);
    EXPECT_EQ(r.status, 1);

    // An empty slot matches an image that records no banks; there are no pages to compare, and the
    // result is still OK.
    insert(0, 0);
    write_file(f, image_of({}, 0, {}, 0));
    r = pexaro({"verify", f});
    EXPECT_EQ(r.out, "LOOPBACK : OK\n" + analyse("N/A", "N/A") + verify_ok);
    EXPECT_EQ(r.status, 1);
}

TEST_F(Cartridge, VerifyReportsEachDifferingByteUpToTheBudget)
{
    insert(256, 2048);
    const std::string f = dir.file("t.lnx");
    // Bank 1 starts after the header and bank 0's 256 pages of 256 bytes, at 65600.
    const std::size_t bank1_at = 64 + 256 * 256;

    // One differing byte: its line, then FAILED.
    Bytes img = image_of(rom0, 256, rom1, 2048);
    // Flipping bits with XOR always changes the byte, whatever the random contents are. Page 5
    // counted from 0 is displayed as page 6.
    img[64 + 5 * 256 + 0x1f] ^= 1;
    write_file(f, img);
    RunResult r = pexaro({"verify", f});
    EXPECT_EQ(r.out, "LOOPBACK : OK\n" + analyse("64K", "512K") + verify_pages(0, 256, {{6, mismatch(0, 5, 0x1f)}}) +
                         verify_pages(1, 256) + verify_failed);
    EXPECT_EQ(r.status, 0);

    // Fifteen in bank 0: fifteen lines, no abort.
    img = image_of(rom0, 256, rom1, 2048);
    std::string lines;
    for (int i = 0; i < 15; ++i) {
        // Offsets 0, 3 and so on up to 42 all lie in page 0x20, so the fifteen lines follow the
        // progress text of page 0x21, which is 33.
        img[64 + 0x20 * 256 + i * 3] ^= 0x80;
        lines += mismatch(0, 0x20, i * 3);
    }
    write_file(f, img);
    r = pexaro({"verify", f});
    EXPECT_EQ(r.out, "LOOPBACK : OK\n" + analyse("64K", "512K") + verify_pages(0, 256, {{0x21, lines}}) +
                         verify_pages(1, 256) + verify_failed);

    // Bank 1: ten on page 2, eight on page 3; the sixteenth, in the middle of
    // page 3, ends bank 1 there.
    img = image_of(rom0, 256, rom1, 2048);
    std::string page2, page3;
    for (int i = 0; i < 10; ++i) {
        img[bank1_at + 2 * 2048 + 100 + i] ^= 0xff;
        page2 += mismatch(1, 2, 100 + i);
    }
    for (int i = 0; i < 8; ++i) {
        img[bank1_at + 3 * 2048 + 1000 + i] ^= 0xff;
        // Ten errors on page 2 leave room for six more, at offsets 1000 to 1005. The differences
        // at 1006 and 1007 must not be reported. The count thus carries over from page to page
        // within a bank.
        if (i < 6)
            page3 += mismatch(1, 3, 1000 + i);
    }
    page3 += "VERIFY   : Too many errors in BANK1, aborting\n";
    write_file(f, img);
    r = pexaro({"verify", f});
    // Progress for bank 1 stops at displayed page 4, the page where the sixteenth error was found.
    EXPECT_EQ(r.out, "LOOPBACK : OK\n" + analyse("64K", "512K") + verify_pages(0, 256) +
                         verify_pages(1, 4, {{3, page2}, {4, page3}}) + verify_failed);
    EXPECT_EQ(r.status, 0);
}

TEST_F(Cartridge, BankOneIsStillVerifiedAfterBankZeroRanOutOfBudget)
{
    insert(256, 256);
    const std::string f = dir.file("t.lnx");
    Bytes img = image_of(rom0, 256, rom1, 256);
    std::string bank0;
    // Twenty bytes differ but only sixteen are listed before the abort message, and progress for
    // bank 0 ends at page 8.
    for (int i = 0; i < 20; ++i) {
        img[64 + 7 * 256 + i] ^= 0x01;
        if (i < 16)
            bank0 += mismatch(0, 7, i);
    }
    bank0 += "VERIFY   : Too many errors in BANK0, aborting\n";
    // The last byte of page 200 in bank 1. Its line shows that the second bank starts with a fresh
    // error count.
    img[64 + 256 * 256 + 200 * 256 + 255] ^= 0x40;
    write_file(f, img);
    RunResult r = pexaro({"verify", f});
    EXPECT_EQ(r.out, "LOOPBACK : OK\n" + analyse("64K", "64K") + verify_pages(0, 8, {{8, bank0}}) +
                         verify_pages(1, 256, {{201, mismatch(1, 200, 0xff)}}) + verify_failed);
    EXPECT_EQ(r.status, 0);
}

TEST_F(Cartridge, DemoCartridgeReadsAndVerifies)
{
    // With no bank files and no --no-cart, the simulator supplies a cartridge with 256K in bank 0
    // and nothing in bank 1.
    sim.clear();
    RunResult r = pexaro({"read", dir.file("demo.lnx"), "demo", "pexaro"});
    EXPECT_EQ(r.out, "LOOPBACK : OK\n" + analyse("256K", "N/A") + progress_run(reading, 0, 34) + read_ok +
                         analyse("256K", "N/A") + verify_pages(0, 256) + verify_ok);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(dir.file("demo.lnx")).size(), 64u + 256 * 1024);
}

TEST_F(Cartridge, FullSizeCartridgeRoundTrip)
{
    insert(2048, 2048);
    const std::string f = dir.file("full.lnx");
    RunResult r = pexaro({"-q", "read", f, "big", "maker"});
    EXPECT_EQ(r.status, 1);
    struct stat st;
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    // The largest image here: 64 + 2 * 256 * 2048 bytes.
    EXPECT_EQ(st.st_size, 1048640);

    Bytes img = read_file(f);
    // Changes offset 1234 of page 77 in bank 1, beyond the first 512K of data. Only the mismatch
    // line is searched for, not the whole transcript.
    img[64 + 256 * 2048 + 77 * 2048 + 1234] ^= 0x10;
    write_file(f, img);
    r = pexaro({"verify", f});
    EXPECT_NE(r.out.find(mismatch(1, 77, 1234)), std::string::npos);
    EXPECT_EQ(r.status, 0);
}

}  // namespace
