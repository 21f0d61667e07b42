// pexaro-dump as a user runs it, against the emulated box: whole transcripts
// of the main paths, the images it writes against pexaro's, the consensus of
// several reads, the atomic write, the JSON report, the database look-up,
// --verify and the command line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/info_support.h"
#include "tests/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Args = std::vector<std::string>;

RunResult run_dump(const Args& args, const std::string& cwd = "")
{
    return run_program(PEXARO_DUMP_PATH, args, "", cwd);
}

// The report with its time line, the one that differs from run to run, as
// "  time:     T".
std::string timeless(const std::string& out)
{
    static const std::regex time("  time:     [0-9]+\\.[0-9]{2} s, [0-9,]+ cartridge bytes a second\n");
    return std::regex_replace(out, time, "  time:     T\n");
}

Bytes cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The files in the folder.
std::vector<std::string> listing(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = d ? readdir(d) : nullptr)
        if (e->d_name[0] != '.')
            names.push_back(e->d_name);
    if (d)
        closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

const char demo_sums[] =
    "    crc32  cc9244a6\n"
    "    md5    a0919748271068a475449b4e623746af\n"
    "    sha1   a31c35179a697cf3852d6cbf9c759189b5b4dcbd\n";

// The report's lines down to the data's sums, under the run's heading and
// with the label its data sums have.
std::string demo_head(const std::string& heading, const std::string& data)
{
    return heading +
           "  bank 0:   256K, 256 pages of 1,024 bytes\n"
           "  bank 1:   absent\n"
           "  cycle:    fast, 39.1 port accesses a byte: the sample pages read the same with both cycles\n"
           "  passes:   2, every byte read 2 times; no pages read again\n"
           "  unstable: none\n"
           "  time:     T\n"
           "  " + data + ", 262,144 bytes:\n" +
           demo_sums;
}

// The README's first command: the demo cartridge read, verified, reported,
// with the fast cycle; then the cartridge verified against the file.
TEST(Dump, DemoCartridgeReadAndVerified)
{
    TempDir dir;
    RunResult r = run_dump({"-p", "sim", "demo.lnx"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");  // no progress line on a pipe
    EXPECT_EQ(timeless(r.out),
              demo_head("demo.lnx:\n", "data without the header") +
                  "  file, 262,208 bytes:\n"
                  "    crc32  40952092\n"
                  "    md5    c8a6422572b685aefe982181d66839cb\n"
                  "    sha1   acd8a1543efcbebd18efbf0973d7b1a5982384ad\n"
                  "  result:   trustworthy\n");
    // The sums are the file's, by other tools.
    const Sums whole = tool_sums(dir.file("demo.lnx"), 0);
    EXPECT_EQ(whole.sha1, "acd8a1543efcbebd18efbf0973d7b1a5982384ad");
    EXPECT_EQ(whole.crc32, "40952092");

    r = run_dump({"-p", "sim", "--verify", "demo.lnx"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The sums are the cartridge's, not the file's: the heading and the
    // label say so.
    EXPECT_EQ(timeless(r.out),
              demo_head("the cartridge, compared with demo.lnx:\n", "cartridge data") +
                  "demo.lnx and the cartridge:\n"
                  "  bank 0: 0 of 262,144 bytes differ, in 0 of 256 pages\n"
                  "  bank 1: absent in both\n"
                  "  identical: the same 262,144 bytes of cartridge data\n"
                  "  result:   the cartridge matches demo.lnx\n");
}

// The image is pexaro's, byte for byte, for every bank size, either bank
// alone and both together (banks of one page size read at once), with the
// fast cycle and with --exact.
TEST(Dump, ImagesArePexarosForEveryBankSize)
{
    TempDir dir;
    const struct {
        std::uint16_t page[2];
    } cases[] = {{{256, 0}}, {{512, 0}}, {{1024, 2048}}, {{2048, 256}}, {{0, 512}}, {{1024, 1024}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.page[0]) + "+" + std::to_string(c.page[1]));
        std::string settings = "sim";
        Args sim;
        for (int b = 0; b < 2; ++b) {
            if (!c.page[b])
                continue;
            const std::string rom = dir.file("bank" + std::to_string(b));
            write_file(rom, random_rom(c.page[b], 40 + b));
            settings += (settings == "sim" ? ":bank" : ",bank") + std::to_string(b) + "=" + rom;
            sim.insert(sim.end(), {"--bank" + std::to_string(b), rom});
        }
        sim.insert(sim.end(), {"--", "-q", "read", dir.file("pexaro.lnx"), "cart", "maker"});
        ASSERT_EQ(run_sim(sim).status, 1);
        const Bytes want = read_file(dir.file("pexaro.lnx"));
        for (const char* exact : {"", "--exact"}) {
            // pexaro upper-cases its whole command line; the dump keeps the name as given.
            Args args = {"-q", "-p", settings, "--name", "CART", "--maker", "MAKER", dir.file("dump.lnx")};
            if (*exact)
                args.push_back(exact);
            RunResult r = run_dump(args);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(read_file(dir.file("dump.lnx")), want) << exact;
        }
    }
}

// A box that breaks what only the fast cycle relies on fails the sample-page
// check: one line says so, and the faithful cycle reads the right image.
TEST(Dump, FastCycleFallsBackWhenTheSamplePagesDiffer)
{
    TempDir dir;
    const Bytes rom0 = random_rom(512, 21), rom1 = random_rom(256, 22);
    write_file(dir.file("a.rom"), rom0);
    write_file(dir.file("b.rom"), rom1);
    for (const char* fault : {"strobe-clears-chain", "step-while-selected"}) {
        SCOPED_TRACE(fault);
        RunResult r = run_dump({"-q", "-p", "sim:bank0=" + dir.file("a.rom") + ",bank1=" + dir.file("b.rom") +
                                              ",fault=" + fault,
                                "cart.lyx"},
                               dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string start = "pexaro-dump: the fast cycle misread a sample page, bank 0 page ";
        const std::string end = "; reading with the faithful cycle\n";
        EXPECT_EQ(r.err.compare(0, start.size(), start), 0) << r.err;
        ASSERT_GT(r.err.size(), end.size());
        EXPECT_EQ(r.err.substr(r.err.size() - end.size()), end);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
        // The report names the page; the reason stands on standard error.
        const std::size_t from = r.err.find("bank 0 page ");
        const std::string page = r.err.substr(from, r.err.find(':', from) - from);
        EXPECT_NE(r.out.find("  cycle:    faithful, 116.2 port accesses a byte: the fast cycle misread " + page +
                             " (see above)\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(read_file(dir.file("cart.lyx")), cat(rom0, rom1));
    }
}

// The bare ROM data is the image without its header: the data that
// pexaro-info's headerless sums describe, and what the report gives as the
// file's sums. The .lyx extension chooses it too.
TEST(Dump, LyxIsTheDataThatPexaroInfoHashesWithoutTheHeader)
{
    TempDir dir;
    const std::string rom0 = dir.file("a.rom"), rom1 = dir.file("b.rom");
    write_file(rom0, random_rom(512, 3));
    write_file(rom1, random_rom(256, 4));
    const std::string port = "sim:bank0=" + rom0 + ",bank1=" + rom1;
    ASSERT_EQ(run_dump({"-q", "-p", port, dir.file("cart.lnx")}).status, 0);
    RunResult info = run_info({dir.file("cart.lnx")});
    for (const Args& args : {Args{"--format", "lyx", dir.file("cart.bin")}, Args{dir.file("cart.lyx")}}) {
        Args all = {"-q", "-p", port};
        all.insert(all.end(), args.begin(), args.end());
        RunResult r = run_dump(all);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string file = args.back();
        EXPECT_EQ(read_file(file), cat(read_file(rom0), read_file(rom1)));
        // pexaro-info's data sums (its second set) are the report's data
        // sums and its file sums alike.
        for (const char* sum : {"crc32  ", "md5    ", "sha1   "}) {
            EXPECT_EQ(field(r.out, sum, 0), field(info.out, sum, 1)) << sum;
            EXPECT_EQ(field(r.out, sum, 1), field(info.out, sum, 1)) << sum;
        }
        EXPECT_NE(r.out.find("  file, 196,608 bytes:\n"), std::string::npos) << r.out;
    }
}

struct Noisy {
    const char* label;
    const char* fault;  // the settings after the cartridge's
    const char* reread;  // a line the report must hold
    int both;            // the ROM in both banks: they are read at once
    const char* told;    // -v's whole standard error, where it is known
};

class DumpConsensus : public ::testing::TestWithParam<Noisy> {};

// Reads that differ now and then are read again until they agree: the image
// is the cartridge's, the pages read again are listed, the dump is trusted.
TEST_P(DumpConsensus, ReadsAgainUntilTheBytesSettle)
{
    TempDir dir;
    const Bytes rom = random_rom(256, 9);
    write_file(dir.file("a.rom"), rom);
    std::string banks = "sim:bank0=" + dir.file("a.rom");
    if (GetParam().both)
        banks += ",bank1=" + dir.file("a.rom");
    RunResult r = run_dump({"-q", "-v", "-p", banks + "," + GetParam().fault, dir.file("cart.lyx")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_file(dir.file("cart.lyx")), GetParam().both ? cat(rom, rom) : rom);
    EXPECT_NE(r.out.find(GetParam().reread), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("  passes:   2, every byte read 2 times; no pages"), std::string::npos);
    EXPECT_NE(r.out.find("  unstable: none\n"), std::string::npos);
    // -v says each read again as it happens.
    EXPECT_NE(r.err.find("pexaro-dump: bank 0 page 0x"), std::string::npos) << r.err;
    if (GetParam().told) {
        EXPECT_EQ(r.err, GetParam().told);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DumpConsensus,
    ::testing::Values(Noisy{"flaky", "fault=flaky=5", "  re-read:  bank 0 page 0x05, 3 reads\n", 0,
                            "pexaro-dump: bank 0 page 0x05: 2 bytes not settled after 2 reads; reading it again "
                            "(read 3 of at most 8)\n"},
                      Noisy{"light_flip", "fault=flip=2e-5,seed=7", "  re-read:  bank 0 page", 0, nullptr},
                      Noisy{"flaky_both_banks", "fault=flaky=5", "  re-read:  bank 0 page 0x05, 3 reads\n", 1,
                            nullptr}),
    [](const ::testing::TestParamInfo<Noisy>& i) { return std::string(i.param.label); });

// A byte that reads another value each time never settles: it is listed
// with the values seen, the image holds the first of them, and the dump is
// not trusted.
TEST(Dump, ByteThatNeverSettlesIsListedAndFails)
{
    TempDir dir;
    Bytes rom = random_rom(256, 9);
    write_file(dir.file("a.rom"), rom);
    RunResult r = run_dump({"-q", "-p", "sim:bank0=" + dir.file("a.rom") + ",fault=drift=0x40:0x21", "cart.lyx"},
                           dir.path());
    EXPECT_EQ(r.status, 1);
    std::string line = "  re-read:  bank 0 page 0x40, 8 reads\n  unstable: bank 0 page 0x40 offset 0x021:";
    for (int k = 0; k < 8; ++k) {
        char seen[16];
        std::snprintf(seen, sizeof seen, "%s %02x 1 time", k ? "," : "", rom[0x4021] ^ k);
        line += seen;
    }
    char written[24];
    std::snprintf(written, sizeof written, "; %02x written\n", rom[0x4021]);
    EXPECT_NE(r.out.find(line + written), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  problem:  1 byte never settled in 8 reads: the image holds the value read most often (where "
                         "values tie, the one read first)\n"
                         "  result:   NOT trustworthy: see the problems above, and read again\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(read_file(dir.file("cart.lyx")), rom);
}

// A cartridge pulled out in mid-read: the banks at the end are not those of
// the start, the dump is not trusted and an earlier image stays as it was.
TEST(Dump, PulledCartridgeFailsAndKeepsTheEarlierImage)
{
    TempDir dir;
    write_file(dir.file("a.rom"), random_rom(256, 9));
    const Bytes earlier = {1, 2, 3};
    write_file(dir.file("cart.lnx"), earlier);
    RunResult r = run_dump({"-q", "-p", "sim:bank0=" + dir.file("a.rom") + ",fault=pull=70000", "cart.lnx"},
                           dir.path());
    EXPECT_EQ(r.status, 1);
    // The pages read since the pull are one line, not one each.
    EXPECT_NE(r.out.find("  re-read:  bank 0 pages 0x00-0xed, 3 reads each\n  unstable: none\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  problem:  bank 0 was 64K at the start and absent at the end: the cartridge was "
                         "pulled out or moved, or the link is noisy\n  problem:  cart.lnx was not written\n"
                         "  result:   NOT trustworthy: see the problems above, and read again\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(read_file(dir.file("cart.lnx")), earlier);
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"a.rom", "cart.lnx"}));
}

// A noisy link reads many pages again: the report lists the first of them,
// pages in a row with as many reads on one line, and counts the rest; the
// JSON lists every one.
TEST(Dump, ManyPagesReadAgainAreRangesThenACount)
{
    TempDir dir;
    write_file(dir.file("a.rom"), random_rom(256, 9));
    RunResult r = run_dump({"-q", "-p", "sim:bank0=" + dir.file("a.rom") + ",fault=flip=1e-5,seed=2", "--json",
                            dir.file("r.json"), dir.file("cart.lnx")});
    std::vector<std::string> lines;
    for (std::size_t at = r.out.find("  re-read:  "); at != std::string::npos; at = r.out.find("  re-read:  ", at + 1))
        lines.push_back(r.out.substr(at, r.out.find('\n', at) + 1 - at));
    ASSERT_EQ(lines.size(), 8u) << r.out;
    const std::string json = read_text(dir.file("r.json"));
    std::size_t pages = 0;
    for (std::size_t at = json.find("\"page\":"); at != std::string::npos; at = json.find("\"page\":", at + 1))
        ++pages;
    std::size_t listed = 0;
    for (std::size_t i = 0; i < 7; ++i) {
        unsigned first = 0, last = 0;
        if (std::sscanf(lines[i].c_str(), "  re-read:  bank 0 pages 0x%x-0x%x, 3 reads each", &first, &last) == 2)
            listed += last - first + 1;
        else
            listed += lines[i].find(", 3 reads\n") != std::string::npos;
    }
    EXPECT_EQ(lines[7], "  re-read:  and " + std::to_string(pages - listed) + " more pages\n") << r.out;
    EXPECT_NE(r.out.find("; " + std::to_string(pages) + " pages read again\n"), std::string::npos) << r.out;
}

// A dump that cannot be trusted does not replace an earlier file: its image
// goes beside it as FILE.untrusted, and the report says which is which. A
// trusted dump then writes FILE and takes the stale FILE.untrusted away.
TEST(Dump, UntrustedDumpGoesBesideAnEarlierFile)
{
    TempDir dir;
    const Bytes rom = random_rom(256, 9);
    write_file(dir.file("a.rom"), rom);
    const Bytes earlier = {1, 2, 3};
    write_file(dir.file("cart.lyx"), earlier);
    const std::string port = "sim:bank0=" + dir.file("a.rom");
    RunResult r = run_dump({"-q", "-p", port + ",fault=drift=0x40:0x21", "cart.lyx"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("  cart.lyx.untrusted, 65,536 bytes:\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  problem:  cart.lyx was kept as it was; this read's image is cart.lyx.untrusted\n"
                         "  result:   NOT trustworthy: see the problems above, and read again\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(read_file(dir.file("cart.lyx")), earlier);
    EXPECT_EQ(read_file(dir.file("cart.lyx.untrusted")), rom);
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"a.rom", "cart.lyx", "cart.lyx.untrusted"}));

    r = run_dump({"-q", "-p", port, "cart.lyx"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(dir.file("cart.lyx")), rom);
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"a.rom", "cart.lyx"}));
}

// A destination that cannot be written stops the run before the cartridge
// is read: one line, status 1, no report.
TEST(Dump, UnwritableFileStopsBeforeTheRead)
{
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("ro").c_str(), 0500), 0);
    const struct {
        const char* file;
        const char* why;
    } cases[] = {
        {"/nonexistent/dir/x.lnx", "No such file or directory"},
        {".", "Is a directory"},
        {"ro/x.lnx", "Permission denied"},
    };
    for (const auto& c : cases) {
        if (std::string(c.file) == "ro/x.lnx" && getuid() == 0)
            continue;  // root writes into a read-only folder
        RunResult r = run_dump({"-p", "sim", c.file}, dir.path());
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "pexaro-dump: " + std::string(c.file) + ": cannot write: " + c.why + "\n");
    }
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"ro"});
}

// A write that fails after the read names the file, not the read.
TEST(Dump, LateWriteFailurePointsAtTheFile)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    RunResult r = run_dump({"-q", "-p", "sim", "/dev/full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pexaro-dump: /dev/full: write failed: No space left on device\n");
    EXPECT_EQ(r.out.find("  file,"), std::string::npos) << r.out;
    // The read stands: no problem line, only the file's failure.
    EXPECT_EQ(r.out.find("  problem:"), std::string::npos) << r.out;
    const std::string end = "    sha1   a31c35179a697cf3852d6cbf9c759189b5b4dcbd\n"
                            "  result:   NOT written: the read can be trusted, but /dev/full could not be "
                            "written (see above)\n";
    ASSERT_GT(r.out.size(), end.size());
    EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end);
}

// A bank whose data repeats at no page size, an analysis that reads the
// banks otherwise when it is made again (a noisy link, a cartridge that moves
// under it), or an empty slot, fails before any file is touched.
TEST(Dump, BadCartridgeFailsBeforeAnyFileIsTouched)
{
    TempDir dir;
    write_file(dir.file("big.rom"), random_rom(4096, 2));
    write_file(dir.file("a.rom"), random_rom(256, 9));
    const struct {
        const char* settings;
        const char* err;
    } cases[] = {
        {"bank0=big.rom", "pexaro-dump: bank 0: Bad cartridge: its data repeats at no page size - clean the "
                          "cartridge's contacts and reseat it (or, if the link is noisy, check the cable); "
                          "nothing was written\n"},
        {"bank0=a.rom,fault=pull=300", "pexaro-dump: the size analysis read bank 0 differently twice: a noisy "
                                       "link or a loose cartridge - check the cable and reseat the cartridge; "
                                       "nothing was written\n"},
        {"no-cart", "pexaro-dump: no cartridge: both banks read absent - is one in the slot?\n"},
    };
    for (const auto& c : cases) {
        RunResult r = run_dump({"-p", std::string("sim:") + c.settings, "cart.lnx"}, dir.path());
        EXPECT_EQ(r.status, 1) << c.settings;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"a.rom", "big.rom"}));
    }
}

// The port or the box cannot be used: status 3, and what to check.
TEST(Dump, NoBoxOrAFailedLoopbackIsStatusThree)
{
    const struct {
        const char* port;
        const char* err;
    } cases[] = {
        {"sim:no-box", "pexaro-dump: the box did not pass its loopback self-test on sim:no-box - check "
                       "that it is plugged in and powered, and the cable\n"},
        {"sim:fault=loopback-drop=7", "pexaro-dump: the box did not pass its loopback self-test on "
                                      "sim:fault=loopback-drop=7 - check that it is plugged in and "
                                      "powered, and the cable\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        RunResult r = run_dump({"-p", c.port, "cart.lnx"}, dir.path());
        EXPECT_EQ(r.status, 3) << c.port;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(listing(dir.path()).empty());
    }
}

// Ctrl-C or SIGTERM over an earlier image leaves it as it was, with nothing
// beside it. The run is held in mid-read by its port log, a FIFO that the
// test stops reading.
TEST(Dump, SignalLeavesTheEarlierImage)
{
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        TempDir dir;
        const Bytes earlier = random_bytes(100, 1);
        write_file(dir.file("cart.lnx"), earlier);
        const std::string log = dir.file("port.log");
        ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
        Running run = start_program(PEXARO_DUMP_PATH, {"-q", "-p", "sim:port-log=" + log, dir.file("cart.lnx")});
        // 30 MB of the log: 3 million accesses, past the loopback, the
        // analysis and the sample pages, inside the first pass.
        const int fd = open(log.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        std::vector<char> buffer(1 << 16);
        std::size_t got = 0;
        for (ssize_t n = 1; got < 30000000 && n > 0; got += std::size_t(n))
            n = read(fd, buffer.data(), buffer.size());
        kill(run.pid, sig);
        RunResult r = finish_program(run);
        close(fd);
        EXPECT_GE(got, 30000000u);
        EXPECT_EQ(r.status, 128 + sig);
        EXPECT_EQ(read_file(dir.file("cart.lnx")), earlier);
        EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"cart.lnx", "port.log"}));
    }
}

// The JSON file, read back by Python's json module, says what the text says.
TEST(Dump, JsonSaysWhatTheReportSays)
{
    TempDir dir;
    write_file(dir.file("a.rom"), random_rom(256, 9));
    RunResult r = run_dump({"-q", "-p", "sim:bank0=" + dir.file("a.rom") + ",fault=flaky=3", "--json",
                            dir.file("r.json"), dir.file("cart.lnx")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The report's lines, rebuilt from the JSON alone.
    write_text(dir.file("lines.py"),
               "import json, sys\n"
               "j = json.load(open(sys.argv[1]))\n"
               "for b in j['banks']:\n"
               "    if b['present']:\n"
               "        print('  bank %d:   %dK, 256 pages of {:,} bytes'.format(b['page_size']) % (b['bank'], b['size'] // 1024))\n"
               "    else:\n"
               "        print('  bank %d:   absent' % b['bank'])\n"
               "print('  cycle:    %s, %.1f port accesses a byte: %s' % (j['cycle'], j['accesses_per_byte'], j['cycle_why']))\n"
               "for p in j['read_again']:\n"
               "    print('  re-read:  bank %d page 0x%02x, %d reads' % (p['bank'], p['page'], p['reads']))\n"
               "print('  time:     %.2f s, {:,} cartridge bytes a second'.format(j['bytes_per_second']) % j['seconds'])\n"
               "for label, s in (('data without the header', j['data_sums']), ('file', j['file_sums'])):\n"
               "    print('  %s, {:,} bytes:'.format(s['size']) % label)\n"
               "    print('    crc32  ' + s['crc32'])\n"
               "    print('    md5    ' + s['md5'])\n"
               "    print('    sha1   ' + s['sha1'])\n"
               "print('trustworthy' if j['trustworthy'] and not j['unstable'] and not j['problems'] else 'not')\n");
    RunResult py = run_program("/usr/bin/env", {"python3", dir.file("lines.py"), dir.file("r.json")});
    ASSERT_EQ(py.status, 0) << py.err;
    std::string lines = py.out;
    ASSERT_NE(lines.find("  re-read:  bank 0 page 0x03, 3 reads\n"), std::string::npos) << lines;
    ASSERT_EQ(lines.substr(lines.size() - 12), "trustworthy\n");
    lines.resize(lines.size() - 12);
    // Each rebuilt line stands in the report, in the same order.
    std::size_t at = 0;
    for (std::size_t start = 0; start < lines.size();) {
        const std::size_t end = lines.find('\n', start) + 1;
        const std::string line = lines.substr(start, end - start);
        const std::size_t found = r.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\nin\n" << r.out;
        at = found + line.size();
        start = end;
    }
}

// With --dat: the database's word, as pexaro-info says it. A near miss is
// only a hint (a database lists many cartridges of each size): the dump is
// still trusted on its own reads.
TEST(Dump, DatabaseMatchAndNearMiss)
{
    TempDir dir;
    const Bytes rom = random_rom(256, 12);
    write_file(dir.file("a.rom"), rom);
    const Sums data = tool_sums(dir.file("a.rom"), 0);
    const std::string port = "sim:bank0=" + dir.file("a.rom");
    const struct {
        std::string sha1;
        int status;
        std::string line;
    } cases[] = {
        {data.sha1, 0,
         "  database: match: \"Test Cart\" (rom \"test.lyx\"): the data without the header, by size and SHA-1\n"},
        {std::string(40, '0'), 0,
         "  database: no match; \"Test Cart\" (rom \"test.lyx\") has the size of the data without the header "
         "(65,536 bytes) but other sums: a bad dump of a known cartridge?\n"},
    };
    for (const auto& c : cases) {
        std::remove(dir.file("cart.lnx").c_str());
        write_text(dir.file("carts.dat"),
                   "<?xml version=\"1.0\"?>\n<datafile>\n<game name=\"Test Cart\"><rom name=\"test.lyx\" "
                   "size=\"65536\" crc=\"" + data.crc32 + "\" sha1=\"" + c.sha1 + "\"/></game>\n</datafile>\n");
        RunResult r = run_dump({"-q", "-p", port, "--dat", dir.file("carts.dat"), dir.file("cart.lnx")});
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
        // Bare ROM data has one form, the data: each entry is said once.
        r = run_dump({"-q", "-p", port, "--dat", dir.file("carts.dat"), dir.file("cart.lyx")});
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        const std::size_t at = r.out.find("  database: ");
        EXPECT_EQ(r.out.substr(at, r.out.find('\n', at) + 1 - at), c.line) << r.out;
        EXPECT_EQ(r.out.find("  database: ", at + 1), std::string::npos) << r.out;
    }
}

// The files beside the image are checked before the minutes of reading, as
// far as that is cheap: a database that cannot be opened, a JSON report that
// cannot be written stop the run at once, one line and status 1, with an
// earlier image and an earlier report as they were.
TEST(Dump, FilesBesideTheImageAreCheckedBeforeTheRead)
{
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
    write_text(dir.file("cart.lnx"), "earlier");
    write_text(dir.file("r.json"), "old");
    const struct {
        Args args;
        const char* err;
    } cases[] = {
        {{"--dat", "missing.dat", "--json", "r.json"}, "missing.dat: cannot open: No such file or directory"},
        {{"--dat", "sub", "--json", "r.json"}, "sub: not a plain file"},
        {{"--json", "nodir/r.json"}, "nodir/r.json: cannot write the JSON report: No such file or directory"},
        {{"--json", "sub"}, "sub: cannot write the JSON report: Is a directory"},
    };
    for (const auto& c : cases) {
        Args args = {"-p", "sim"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("cart.lnx");
        RunResult r = run_dump(args, dir.path());
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "pexaro-dump: " + std::string(c.err) + "\n");
        EXPECT_EQ(read_file(dir.file("cart.lnx")), (Bytes{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
        EXPECT_EQ(read_file(dir.file("r.json")), (Bytes{'o', 'l', 'd'}));
        EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"cart.lnx", "r.json", "sub"}));
    }
}

// What fails beside a read that can be trusted (a database found malformed,
// a report that will not go into its file) ends with status 1 and says so in
// the result, but the dump is trusted: its image replaces the earlier one.
TEST(Dump, FailureBesideATrustedReadKeepsTheImage)
{
    const struct {
        Args args;
        const char* err;
        const char* result;
    } cases[] = {
        {{"--dat", "bad.dat"}, "pexaro-dump: bad.dat: line 1: not well-formed XML (syntax error)\n",
         "  result:   trustworthy, but the database bad.dat could not be read\n"},
        {{"--json", "/dev/full"}, "pexaro-dump: /dev/full: cannot write the JSON report: No space left on device\n",
         "  result:   trustworthy, but the JSON report /dev/full could not be written\n"},
    };
    for (const auto& c : cases) {
        if (c.args[1] == "/dev/full" && access("/dev/full", W_OK) != 0)
            continue;
        TempDir dir;
        write_text(dir.file("bad.dat"), "junk\n");
        write_text(dir.file("cart.lnx"), "earlier");
        Args args = {"-q", "-p", "sim"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("cart.lnx");
        RunResult r = run_dump(args, dir.path());
        EXPECT_EQ(r.status, 1) << c.result;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out.find("  problem:"), std::string::npos) << r.out;
        const std::string result = c.result;
        ASSERT_GT(r.out.size(), result.size());
        EXPECT_EQ(r.out.substr(r.out.size() - result.size()), result);
        EXPECT_EQ(read_file(dir.file("cart.lnx")).size(), 64u + 256 * 1024);
        EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"bad.dat", "cart.lnx"}));
    }
}

// --verify against a file that differs: pexaro-info --compare's account of
// the difference, and status 1; a bare ROM file takes the cartridge's banks.
TEST(Dump, VerifySaysWhatDiffers)
{
    TempDir dir;
    Bytes rom = random_rom(256, 5);
    write_file(dir.file("a.rom"), rom);
    const std::string port = "sim:bank0=" + dir.file("a.rom");
    write_file(dir.file("same.lyx"), rom);
    RunResult r = run_dump({"-q", "-p", port, "--verify", "same.lyx"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("  identical: the same 65,536 bytes of cartridge data\n"), std::string::npos) << r.out;

    rom[0x1234] ^= 0x10;
    write_file(dir.file("other.lnx"), image_bytes(256, 0, rom, "x", "y"));
    r = run_dump({"-q", "-p", port, "--verify", "other.lnx"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("other.lnx and the cartridge:\n"
                         "  bank 0: 1 of 65,536 bytes differ, in 1 of 256 pages\n"
                         "  bank 1: absent in both\n"
                         "  finding: bank 0: only 1 differing byte (page 0x12 offset 0x034): too few for a "
                         "pattern"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  problem:  the cartridge differs from other.lnx\n"
                         "  result:   the cartridge does not match other.lnx\n"),
              std::string::npos)
        << r.out;

    Bytes bad = image_bytes(256, 0, rom, "x", "y");
    bad[8] = 2;  // a version no image has
    write_file(dir.file("bad.lnx"), bad);
    r = run_dump({"-q", "-p", port, "--verify", "bad.lnx"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pexaro-dump: bad.lnx: image version other than 1\n");
    EXPECT_NE(r.out.find("  problem:  bad.lnx could not be read\n"), std::string::npos) << r.out;
}

struct Usage {
    Args args;
    const char* err;  // the first line, after "pexaro-dump: "
};

class DumpUsage : public ::testing::TestWithParam<Usage> {};

TEST_P(DumpUsage, IsStatusTwoWithTryHelp)
{
    TempDir dir;
    RunResult r = run_dump(GetParam().args, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "pexaro-dump: " + std::string(GetParam().err) +
                         "\nTry 'pexaro-dump --help' for more information.\n");
    EXPECT_TRUE(listing(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Dump, DumpUsage,
    ::testing::Values(
        Usage{{}, "no FILE to read the cartridge into"},
        Usage{{"a.lnx", "b.lnx"}, "one FILE only: 'b.lnx' is one too many"},
        Usage{{""}, "the FILE's name is empty"},
        Usage{{"--verify", "a.lnx", "b.lnx"}, "--verify takes the one FILE: 'b.lnx' is one too many"},
        Usage{{"--name", "x", "--verify", "a.lnx"},
              "--name is for the header of a FILE being read into: --verify writes none"},
        Usage{{"--verify", "a.lnx", "--maker", "m"},
              "--maker is for the header of a FILE being read into: --verify writes none"},
        Usage{{"--frob", "a.lnx"}, "unrecognized option '--frob'"},
        Usage{{"-x", "a.lnx"}, "unrecognized option '-x'"},
        Usage{{"a.lnx", "--passes"}, "option '--passes' needs a value"},
        Usage{{"--passes", "1", "a.lnx"}, "--passes '1': N is 2 to 6"},
        Usage{{"--passes", "7", "a.lnx"}, "--passes '7': N is 2 to 6"},
        Usage{{"--format", "zip", "a.lnx"}, "--format 'zip': the formats are lnx and lyx"},
        Usage{{"--name", std::string(33, 'n'), "a.lnx"},
              "--name 'nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn': the header holds at most 32 characters"},
        Usage{{"--maker", std::string(17, 'm'), "a.lnx"},
              "--maker 'mmmmmmmmmmmmmmmmm': the header holds at most 16 characters"},
        Usage{{"-p", "lpt1", "a.lnx"},
              "unknown port 'lpt1': the ports are ppdev:/dev/parportN, direct:ADDR, sim[:KEY=VALUE,...] and "
              "ftdi[:KEY=VALUE,...]"},
        Usage{{"-p", "ppdev:/dev/lp0", "a.lnx"}, "ppdev:/dev/lp0: the port is a ppdev device, /dev/parportN"},
        Usage{{"-p", "direct:lpt", "a.lnx"}, "direct:lpt: ADDR is the port's I/O base, as 0x378"},
        Usage{{"-p", "ftdi:rate=3", "a.lnx"}, "ftdi: rate=3: the rate is accesses a second, 500 to 30000000, or max"},
        Usage{{"-p", "sim:fault=flip=2", "a.lnx"}, "sim: fault: bad fault 'flip=2': RATE is a probability, 0 to 1"},
        Usage{{"-p", "sim:bank0", "a.lnx"}, "sim: setting 'bank0' needs a value (bank0=...)"},
        Usage{{"-p", "sim:image=missing.lnx", "a.lnx"}, "sim: image=missing.lnx: cannot open: No such file or directory"},
        Usage{{"-p", "sim:bank1=missing.rom", "a.lnx"}, "sim: bank1=missing.rom: cannot open: No such file or directory"},
        Usage{{"--json", "-", "a.lnx"}, "--json -: the report is on standard output already; give --json a file"},
        Usage{{"--name", "x", "a.lyx"},
              "--name is for the header of a FILE being read into: a bare ROM file (.lyx) has no header"},
        Usage{{"--format", "lyx", "--maker", "m", "a.lnx"},
              "--maker is for the header of a FILE being read into: a bare ROM file (--format lyx) has no header"}));

TEST(Dump, HelpAndVersion)
{
    RunResult r = run_dump({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: pexaro-dump [OPTIONS] FILE\n       pexaro-dump [OPTIONS] --verify FILE\n", 0), 0u);
    EXPECT_EQ(r.err, "");
    r = run_dump({"-V"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "pexaro-dump 1.0\n");
}

}  // namespace
