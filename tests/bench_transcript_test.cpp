// The bench tests as whole command lines through pexaro-sim, with standard
// input from a file or a pipe: standard output byte for byte, the exit
// status, and the port log's latch loads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/bench_support.h"
#include "tests/latch_events.h"
#include "tests/test_support.h"

namespace {

const std::string invalid_name = "\nInvalid test name - Use LOOPBACK/SIZE/CART/INPORT/PAGE/COUNTER\n";
const std::string loopback_ok = "LOOPBACK : OK\n";
const std::string loopback_failed = "LOOPBACK : FAILED\n";
const char* const testing_fmt = "Testing BANK%d: Page <%03d> of <256>";

// CART's progress over bank 0, with "Bad read" lines after the pages given.
std::string cart_pages(const std::vector<int>& bad = {})
{
    std::string s;
    for (int p = 0; p < 256; ++p) {
        s += progress_text(testing_fmt, 0, p + 1, 34);
        for (int b : bad)
            if (b == p) {
                char line[64];
                std::snprintf(line, sizeof line, "CARTRIDGE: Bad read on PAGE %02x               \n", p);
                s += line;
            }
    }
    return s;
}

const std::string demo_cart = loopback_ok + "ANALYSE  : BANK0 256K\n" + cart_pages() +
                              "CARTRIDGE: OK                             \n";

const std::string& counter_keys = counter_key_list;
const std::string& inc = counter_increment;
const std::string& aa = page_aa;
const std::string& x55 = page_55;

struct Case {
    std::vector<std::string> args;  // pexaro-sim's, then the tool's
    std::string keys;               // standard input
    std::string out;
    int status;
};

void PrintTo(const Case& c, std::ostream* os)
{
    for (const std::string& a : c.args)
        *os << a << ' ';
    *os << "< \"" << c.keys << '"';
}

class BenchLine : public ::testing::TestWithParam<Case> {};

TEST_P(BenchLine, Transcript)
{
    const Case& c = GetParam();
    RunResult r = run_sim(c.args, c.keys);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "");
}

// TEST's status is the test's result: 1 passed, 0 failed. A name that
// matches no test is refused whatever quiet mode says.
INSTANTIATE_TEST_SUITE_P(
    SizeAndCart, BenchLine,
    ::testing::Values(Case{{"--", "test", "size"}, "", loopback_ok + "ANALYSE  : BANK0 256K\nANALYSE  : BANK1 N/A\n", 1},
                      Case{{"--", "test", "sizes"}, "", loopback_ok + "ANALYSE  : BANK0 256K\nANALYSE  : BANK1 N/A\n", 1},
                      Case{{"--", "test", "cart"}, "", demo_cart, 1},
                      Case{{"--", "test", "cartridge"}, "", demo_cart, 1},
                      Case{{"--", "-q", "test", "size"}, "", "", 1},
                      Case{{"--", "-q", "test", "cart"}, "", "", 1},
                      // No box: the loopback's line alone, and no analysis.
                      Case{{"--no-box", "--", "test", "size"}, "", loopback_failed, 0},
                      Case{{"--no-box", "--", "test", "cart"}, "", loopback_failed, 0},
                      Case{{"--no-box", "--", "-q", "test", "cart"}, "", "", 0},
                      // Each read of page 0x2c spoils one byte somewhere: one
                      // line for the page, the verdict after page 255.
                      Case{{"--fault", "flaky=44", "--", "test", "cart"}, "",
                           loopback_ok + "ANALYSE  : BANK0 256K\n" + cart_pages({44}) +
                               "CARTRIDGE: FAILED                         \n",
                           0},
                      Case{{"--fault", "flaky=44", "--", "-q", "test", "cart"}, "", "", 0},
                      Case{{"--", "test", "pages"}, "", invalid_name, 0},
                      Case{{"--", "test", "inports"}, "", invalid_name, 0},
                      Case{{"--", "-q", "test", "counters"}, "", invalid_name, 0}));

// Other cartridges: SIZE's two lines, bank 0 first; CART reads 512 bytes of
// every page whatever the bank's size, an absent bank 0 too.
TEST(BenchCartridges, SizeAndCartOnGeneratedBanks)
{
    TempDir dir;
    write_file(dir.file("small.rom"), random_rom(256, 11));
    write_file(dir.file("mid.rom"), random_rom(512, 12));
    write_file(dir.file("big.rom"), random_rom(2048, 13));
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--bank0", "mid.rom", "--bank1", "big.rom", "--", "test", "size"},
         loopback_ok + "ANALYSE  : BANK0 128K\nANALYSE  : BANK1 512K\n"},
        {{"--bank1", "small.rom", "--", "test", "size"}, loopback_ok + "ANALYSE  : BANK0 N/A\nANALYSE  : BANK1 64K\n"},
        {{"--bank0", "small.rom", "--", "test", "cart"},
         loopback_ok + "ANALYSE  : BANK0 64K\n" + cart_pages() + "CARTRIDGE: OK                             \n"},
        {{"--no-cart", "--", "test", "cart"},
         loopback_ok + "ANALYSE  : BANK0 N/A\n" + cart_pages() + "CARTRIDGE: OK                             \n"},
    };
    for (const auto& c : cases) {
        RunResult r = run_sim(c.args, "", dir.path());
        EXPECT_EQ(r.out, c.out) << c.args[c.args.size() - 1];
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "");
    }
}

// Keys from a file: one byte a key, and q once it has ended, so no test
// waits on an input that is over.
INSTANTIATE_TEST_SUITE_P(
    KeysFromAFile, BenchLine,
    ::testing::Values(Case{{"--", "test", "counter"}, "", counter_keys + inc, 1},
                      Case{{"--", "test", "counter"}, " XsQc q", counter_keys + inc + inc + inc + inc + inc + counter_reset_line + inc + inc, 1},
                      // From a file a key is always waiting: run mode steps once a key.
                      Case{{"--", "test", "counter"}, "rxs", counter_keys + inc + inc + inc + inc, 1},
                      Case{{"--", "-q", "test", "counter"}, " c", "", 1},
                      Case{{"--", "test", "page"}, "", aa + x55, 1},
                      Case{{"--", "test", "page"}, "QQq", aa + x55 + aa + x55, 1},
                      Case{{"--", "-q", "test", "page"}, "x", "", 1},
                      // The status register raw: the chain's far end reads 1
                      // (bit 7 inverted), the other lines 0x5f; nothing on
                      // the port reads 0x7f.
                      Case{{"--", "test", "inport"}, "k", "INPORT   : Read df\n", 1},
                      Case{{"--no-box", "--", "test", "inport"}, "", "INPORT   : Read 7f\n", 1},
                      Case{{"--", "-q", "test", "inport"}, "", "", 1}));

// The latch loads each key gives, from the port log of a run.
struct LogCase {
    const char* test;
    std::string keys;
    std::vector<std::string> events;  // after the start-up load
};

void PrintTo(const LogCase& c, std::ostream* os)
{
    *os << c.test << " < \"" << c.keys << '"';
}

class BenchPortLog : public ::testing::TestWithParam<LogCase> {};

TEST_P(BenchPortLog, LatchLoads)
{
    const LogCase& c = GetParam();
    TempDir dir;
    const std::string log = dir.file("port.log");
    RunResult r = run_sim({"--port-log", log, "--", "-q", "test", c.test}, c.keys);
    EXPECT_EQ(r.status, 1);
    std::string text;
    for (std::uint8_t b : read_file(log))
        text += char(b);
    EXPECT_EQ(latch_events(logged_writes(text)), c.events);
}

std::vector<std::string> operator*(const std::vector<std::string>& v, int n)
{
    std::vector<std::string> r;
    while (n-- > 0)
        r.insert(r.end(), v.begin(), v.end());
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Bench, BenchPortLog,
    ::testing::Values(
        // q at 0xAA loads 0x55; the next q ends it there.
        LogCase{"page", "qq", {"page aa", "page 55"}},
        LogCase{"page", "xyzQq", std::vector<std::string>{"page aa", "page 55"} * 3},
        // A reset, a step per key but q; c resets and steps.
        LogCase{"counter", "  Aq", {"reset", "step", "step", "step", "step"}},
        LogCase{"counter", "cq", {"reset", "step", "reset", "step"}}));

// A script driving a test through a pipe it keeps open: each line must be
// there before the test waits for the next key, and run mode must go on
// until the next key comes.
class PipedRun {
public:
    std::string out;

    explicit PipedRun(const std::vector<std::string>& args)
    {
        int in[2], outp[2];
        if (pipe(in) != 0 || pipe(outp) != 0)
            return;
        std::vector<char*> argv;
        const std::string path = PEXARO_SIM_PATH;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(outp[1], 1);
            close(in[1]);
            close(outp[0]);
            execv(path.c_str(), argv.data());
            _exit(127);
        }
        close(in[0]);
        close(outp[1]);
        keys_ = in[1];
        from_ = outp[0];
    }
    ~PipedRun()
    {
        if (keys_ >= 0)
            close(keys_);
        if (from_ >= 0)
            close(from_);
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    void type(const std::string& k) { ASSERT_EQ(write(keys_, k.data(), k.size()), ssize_t(k.size())); }

    // Reads until the output holds text count times (10 s at most).
    bool wait_for(const std::string& text, std::size_t count = 1)
    {
        for (int ms = 0; ms < 10000; ms += 10) {
            if (occurrences(text) >= count)
                return true;
            read_some(10);
        }
        return occurrences(text) >= count;
    }
    std::size_t occurrences(const std::string& text) const { return ::occurrences(out, text); }
    // Reads until nothing more has come for ms (10 s at most).
    void wait_quiet(int ms)
    {
        for (int total = 0, still = 0; total < 10000 && still < ms; total += 10) {
            std::size_t had = out.size();
            read_some(10);
            still = out.size() == had ? still + 10 : 0;
        }
    }
    // The exit status once the output has ended (10 s at most), -1 if not.
    int wait_end()
    {
        for (int ms = 0; ms < 10000 && !read_some(10); ms += 10) {
        }
        int status = wait_child(pid_, [](int ms) { usleep(useconds_t(ms) * 1000); });
        ended_ = status >= 0;
        return status;
    }

private:
    pid_t pid_ = -1;
    int keys_ = -1, from_ = -1;
    bool ended_ = false;

    // 1 at the end of the output.
    bool read_some(int timeout_ms)
    {
        pollfd p{from_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0)
            return false;
        char buf[4096];
        ssize_t n = read(from_, buf, sizeof buf);
        if (n <= 0)
            return true;
        out.append(buf, std::size_t(n));
        return false;
    }
};

TEST(BenchPipe, PageShowsEachLineBeforeItWaits)
{
    PipedRun run({"--", "test", "page"});
    ASSERT_TRUE(run.wait_for(aa)) << run.out;
    run.type("x");
    ASSERT_TRUE(run.wait_for(x55)) << run.out;
    run.type("y");
    ASSERT_TRUE(run.wait_for(aa, 2)) << run.out;
    // q at 0xAA only flips the latch; at 0x55 it ends the test.
    run.type("q");
    ASSERT_TRUE(run.wait_for(x55, 2)) << run.out;
    run.type("q");
    EXPECT_EQ(run.wait_end(), 1);
    EXPECT_EQ(run.out, aa + x55 + aa + x55);
}

TEST(BenchPipe, CounterRunsUntilTheNextKey)
{
    PipedRun run({"--", "test", "counter"});
    ASSERT_TRUE(run.wait_for(inc)) << run.out;
    run.type("r");
    // Many steps with no key waiting, and still running.
    ASSERT_TRUE(run.wait_for(inc, 1000)) << run.out.size();
    run.type("s");
    // s gives one more step, then waits: the output comes to rest.
    run.wait_quiet(300);
    const std::size_t settled = run.occurrences(inc);
    run.type("c");
    ASSERT_TRUE(run.wait_for(counter_reset_line)) << run.out.substr(run.out.size() - 200);
    ASSERT_TRUE(run.wait_for(inc, settled + 1));
    run.type("q");
    EXPECT_EQ(run.wait_end(), 1);
    EXPECT_EQ(run.occurrences(inc), settled + 1) << "one step after c, none after q";
    EXPECT_EQ(run.out.substr(run.out.size() - 2 * inc.size() - 17), inc + counter_reset_line + inc);
}

}  // namespace
