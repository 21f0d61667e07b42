// READ never destroys the image already under its name: the new image is
// written beside it and takes the name only once it is whole. Each case runs
// pexaro-sim over an existing good image and looks at both files afterwards.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const char* reading = "Reading BANK%d: Page <%03d> of <256>";
const std::string head = "LOOPBACK : OK\nANALYSE  : BANK0 512K\nANALYSE  : BANK1 N/A\n";
const std::string read_ok = "READ     : OK                         \n";
const std::string failed = "ERROR    : Cartridge read failed\n";

bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

class ImageOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        write_file(rom_path, rom);
        write_file(image, old_image);
    }
    TempDir dir;
    const std::string rom_path = dir.file("cart.rom");
    const Bytes rom = random_rom(2048, 31);
    const std::string image = dir.file("game.lnx");
    const std::string part = image + ".part";
    // An earlier good dump, of another cartridge.
    const Bytes old_image = random_bytes(64 + 256 * 1024, 7);

    std::vector<std::string> read_args(const std::string& name) const
    {
        return {"--bank0", rom_path, "--", "-n", "read", name, "n", "m"};
    }
    // Whether the file holds this cartridge's image, header aside.
    bool holds_new_image(const std::string& path) const
    {
        Bytes b = read_file(path);
        return b.size() == 64 + rom.size() && Bytes(b.begin() + 64, b.end()) == rom;
    }
};

// The progress texts of pages 1 to n, each with its backspaces.
std::string pages(int n)
{
    std::string s;
    for (int p = 1; p <= n; ++p)
        s += progress_text(reading, 0, p, 34);
    return s;
}

TEST_F(ImageOutputTest, SignalInMidBankLeavesTheOldImage)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        Running run = start_program(PEXARO_SIM_PATH, read_args(image));
        // Stopped once page 100 of bank 0 is under way.
        const std::string mark = progress_text(reading, 0, 100, 0);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool seen = false;
        while (!seen && std::chrono::steady_clock::now() < deadline) {
            seen = read_text(run.out_path()).find(mark) != std::string::npos;
            if (!seen)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        kill(run.pid, sig);
        RunResult r = finish_program(run);
        ASSERT_TRUE(seen);
        EXPECT_EQ(r.status, 128 + sig);
        EXPECT_EQ(r.out.compare(0, head.size(), head), 0);
        EXPECT_EQ(r.out.find(read_ok), std::string::npos);
        EXPECT_EQ(read_file(image), old_image);
        // The partial image, beside it, as far as it was written.
        Bytes partial = read_file(part);
        EXPECT_GE(partial.size(), 64u + 96 * 2048);
        EXPECT_LT(partial.size(), 64u + rom.size());
        EXPECT_TRUE(std::equal(partial.begin() + 64, partial.end(), rom.begin()));
    }
}

void limit_file_size()
{
    // Writes past the limit fail as on a full disk, instead of ending the run.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{64 + 2048 * 40 + 100, 64 + 2048 * 40 + 100};
    setrlimit(RLIMIT_FSIZE, &limit);
}

TEST_F(ImageOutputTest, FullDiskLeavesTheOldImage)
{
    RunResult r = finish_program(start_program(PEXARO_SIM_PATH, read_args(image), limit_file_size));
    // The page whose write found the disk full, as far as the output shows.
    int last = 0;
    while (last < 256 && r.out.find(progress_text(reading, 0, last + 1, 34)) != std::string::npos)
        ++last;
    EXPECT_GT(last, 30);
    EXPECT_LT(last, 256);
    EXPECT_EQ(r.out, head + pages(last) + "\nERROR    : Disk write operation failed on " + image + "\n" + failed);
    EXPECT_EQ(r.err, "pexaro: cannot write " + image + ": File too large\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(image), old_image);
    EXPECT_TRUE(exists(part));
}

TEST_F(ImageOutputTest, CompletedReadReplacesTheImageAndItsPartial)
{
    write_file(part, Bytes(100, 0xee));  // left by a READ that failed
    chmod(image.c_str(), 0640);
    RunResult r = run_sim(read_args(image));
    EXPECT_EQ(r.out, head + pages(256) + read_ok);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(holds_new_image(image));
    EXPECT_FALSE(exists(part));
    struct stat st;
    ASSERT_EQ(stat(image.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(ImageOutputTest, SymbolicLinkIsReplacedAndItsTargetKept)
{
    const std::string link = dir.file("link.lnx");
    ASSERT_EQ(symlink(image.c_str(), link.c_str()), 0);
    RunResult r = run_sim(read_args(link));
    EXPECT_EQ(r.status, 1);
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_TRUE(holds_new_image(link));
    EXPECT_EQ(read_file(image), old_image);
}

TEST_F(ImageOutputTest, FifoIsWrittenDirectly)
{
    const std::string fifo = dir.file("pipe.lnx");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        got.assign(std::istreambuf_iterator<char>(in), {});
    });
    RunResult r = run_sim(read_args(fifo));
    reader.join();
    EXPECT_EQ(r.out, head + pages(256) + read_ok);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(got.size(), 64 + rom.size());
    EXPECT_EQ(got.compare(64, std::string::npos, std::string(rom.begin(), rom.end())), 0);
    EXPECT_FALSE(exists(fifo + ".part"));
}

// The names of the process's own output: the image goes down standard output
// (the test's file for it), and nothing is made beside the name.
TEST_F(ImageOutputTest, OwnDescriptorNamesAreWrittenDirectly)
{
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        SCOPED_TRACE(name);
        RunResult r = run_sim(read_args(name));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(std::string(rom.end() - 4096, rom.end())), std::string::npos);
        EXPECT_FALSE(exists(std::string(name) + ".part"));
        struct stat st;
        ASSERT_EQ(lstat("/dev/stdout", &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
}

TEST_F(ImageOutputTest, ReadOnlyImageIsRefused)
{
    // A folder anyone may write in: a file beside the image could be made.
    chmod(dir.path().c_str(), 0777);
    chmod(rom_path.c_str(), 0644);
    chmod(image.c_str(), 0444);
    RunResult r = finish_program(start_program(PEXARO_SIM_PATH, read_args(image), become_nobody));
    ASSERT_NE(r.status, 125) << "cannot run as an ordinary user";
    EXPECT_EQ(r.out, head + failed);
    EXPECT_EQ(r.err, "pexaro: cannot write " + image + ": Permission denied\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(image), old_image);
    EXPECT_FALSE(exists(part));
}

}  // namespace
