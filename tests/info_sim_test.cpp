// pexaro-info on dumps that pexaro-sim reads from its demo cartridge: a clean
// read that a database lists, and reads through a damaged cartridge slot
// compared with it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/info_support.h"

namespace {

// Reads the demo cartridge into name in dir, through the faults given.
void read_demo(const TempDir& dir, const char* name, std::vector<std::string> sim_args)
{
    // The faults stay in front of the "--" and the read command goes behind it. With no faults the
    // arguments are "-- -q -n read", the name, "demo" and "maker".
    std::vector<std::string> args = std::move(sim_args);
    for (const char* a : {"--", "-q", "-n", "read", name, "demo", "maker"})
        args.push_back(a);
    RunResult r = run_sim(args, "", dir.path());
    // ASSERT_EQ needs a function that returns void, and a failure here leaves this helper, not the
    // test that called it. Status 1 is the expected end of a read.
    ASSERT_EQ(r.status, 1) << r.out << r.err;
}

TEST(InfoOnSimReads, DatabaseListsTheCleanRead)
{
    TempDir dir;
    read_demo(dir, "demo.lnx", {});
    // The header is the file's first 64 bytes, so these are the sums of the data alone, as the
    // database entry below has to give them.
    Sums data = tool_sums(dir.file("demo.lnx"), 64);
    // The unnamed stream closes at the end of this statement, so the whole database is on disk
    // before run_info reads it.
    std::ofstream(dir.file("demo.dat"))
        << "<?xml version=\"1.0\"?>\n<datafile>\n<game name=\"Demo Cartridge\">\n"
           "<rom name=\"demo.bin\" size=\"262144\" crc=\"" << data.crc32 << "\" sha1=\""
        << data.sha1 << "\"/>\n</game>\n</datafile>\n";
    RunResult r = run_info({"--dat", "demo.dat", "demo.lnx"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(field(r.out, "name:"), "DEMO");
    EXPECT_EQ(field(r.out, "database:"), "match: \"Demo Cartridge\" (rom \"demo.bin\"): the data "
                                         "without the header, by size and SHA-1");
}

// One faulty read: label names the test, sim_args go to read_demo, and finding is a piece of the
// text that the comparison must print.
struct FaultyRead {
    const char* label;
    std::vector<std::string> sim_args;
    const char* finding;
};

// GoogleTest picks this overload by its argument type and shows the label, not the struct's raw
// bytes, when a case fails.
void PrintTo(const FaultyRead& c, std::ostream* os)
{
    *os << c.label;
}

class InfoOnFaultyReads : public ::testing::TestWithParam<FaultyRead> {};

TEST_P(InfoOnFaultyReads, CompareNamesTheFault)
{
    const FaultyRead& c = GetParam();
    TempDir dir;
    read_demo(dir, "clean.lnx", {});
    read_demo(dir, "bad.lnx", c.sim_args);
    RunResult r = run_info({"--compare", "clean.lnx", "bad.lnx"}, dir.path());
    EXPECT_EQ(r.status, 1);
    // A search for a part of the output, so the lines around the finding may change without
    // breaking the test.
    EXPECT_NE(r.out.find(c.finding), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Slot, InfoOnFaultyReads,
    ::testing::Values(
        FaultyRead{"data bit", {"--fault", "data-bit=3:0"},
                   "and 0 in every byte of bad.lnx: data line D3 was stuck at 0 when bad.lnx "
                   "was read"},
        FaultyRead{"counter line", {"--fault", "address-bit=6:1"},
                   "address line A6 was stuck at 1 when bad.lnx was read"},
        FaultyRead{"page line", {"--fault", "address-bit=13:0"},
                   "address line A13 was stuck at 0 when bad.lnx was read"},
        FaultyRead{"top counter line", {"--fault", "address-bit=9:0"},
                   "bad.lnx's pages repeat at half their length, as when address line A9"},
        // A rate and seed whose flips miss the size analysis's samples.
        FaultyRead{"noisy link", {"--seed", "1", "--fault", "flip=0.000005"},
                   "with no pattern in their data bits or addresses: a noisy link or a dirty "
                   "contact"}),
    [](const ::testing::TestParamInfo<FaultyRead>& i) { return test_name(i.param.label); });

// Pulled in mid-read: one finding, where eight data lines seemed stuck.
TEST(InfoOnSimReads, PulledCartridgeIsOneFinding)
{
    TempDir dir;
    read_demo(dir, "clean.lnx", {});
    read_demo(dir, "bad.lnx", {"--fault", "pull=100000"});
    RunResult r = run_info({"--compare", "clean.lnx", "bad.lnx"}, dir.path());
    EXPECT_EQ(r.status, 1);
    const std::string finding =
        "  finding: bad.lnx reads 0xFF from bank 0 page 0x59 offset 0x2a0 on: the cartridge lost "
        "contact or was pulled; reseat it and read again\n";
    // Comparing from the first finding to the end of the output makes a second finding, or a line
    // after the first, fail the test. The ASSERT keeps npos out of substr, which would throw.
    const std::size_t at = r.out.find("  finding:");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(at), finding);
}

}  // namespace
