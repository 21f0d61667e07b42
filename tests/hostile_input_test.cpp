// Files that are not what they seem: each is refused with its message and
// status, and nothing waits on it (every run here is bounded).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/info_support.h"

namespace {

struct FifoCase {
    const char* label;
    std::vector<std::string> args;  // {FIFO} for the FIFO, {IMG} for a good image
};

void PrintTo(const FifoCase& c, std::ostream* os)
{
    *os << c.label;
}

class InfoFifo : public ::testing::TestWithParam<FifoCase> {};

// A FIFO with no writer: an open that waits for one would never return.
TEST_P(InfoFifo, IsRefusedWithoutWaiting)
{
    TempDir dir;
    const std::string fifo = dir.file("pipe"), image = dir.file("cart.lnx");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    write_file(image, make_image(256, 0, random_bytes(64 * 1024, 3)));
    std::vector<std::string> args;
    for (const std::string& a : GetParam().args)
        args.push_back(a == "{FIFO}" ? fifo : a == "{IMG}" ? image : a);
    RunResult r = finish_program(start_program(PEXARO_INFO_PATH, args), 20);
    EXPECT_EQ(r.err, "pexaro-info: " + fifo + ": not a plain file\n");
    EXPECT_EQ(r.status, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Readers, InfoFifo,
    ::testing::Values(FifoCase{"image", {"{FIFO}"}}, FifoCase{"dat", {"--dat", "{FIFO}", "{IMG}"}},
                      FifoCase{"compare first", {"--compare", "{FIFO}", "{IMG}"}},
                      FifoCase{"compare second", {"--compare", "{IMG}", "{FIFO}"}}),
    [](const ::testing::TestParamInfo<FifoCase>& i) { return test_name(i.param.label); });

// A trace that could not be written whole fails the run, whatever pexaro
// said of its command: the record of the run is what was asked for.
TEST(SimTraceFile, FullDiskFailsTheRun)
{
    for (const char* option : {"--port-log", "--vcd"}) {
        SCOPED_TRACE(option);
        RunResult r = run_sim({option, "/dev/full", "--", "test", "loopback"});
        EXPECT_EQ(r.out, "LOOPBACK : OK\n");
        EXPECT_EQ(r.err, "pexaro-sim: " + std::string(option) +
                             " /dev/full: write failed: No space left on device\n");
        EXPECT_EQ(r.status, 2);
    }
}

}  // namespace
