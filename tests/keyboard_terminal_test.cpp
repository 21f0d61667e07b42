// The interactive bench tests on a real terminal (a pseudo-terminal): keys
// one at a time, never echoed, and the terminal given back exactly as it was
// however the run ends: its own key, Ctrl-C, Ctrl-\, SIGTERM or SIGHUP.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/pexaro_main.h"
#include "platform/device.h"
#include "tests/bench_support.h"
#include "tests/recording_device.h"

namespace {

bool same_mode(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// pexaro TEST <name> in a child whose controlling terminal is a fresh
// pseudo-terminal, on a recording device. All waits are bounded.
class TerminalRun {
public:
    std::string out;  // everything the terminal showed

    explicit TerminalRun(const char* test)
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            return;
        const std::string name = ptsname(master_);
        // The parent's own handle on the terminal, to look at its mode.
        slave_ = open(name.c_str(), O_RDWR | O_NOCTTY);
        if (slave_ < 0 || tcgetattr(slave_, &start_mode) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            int tty = open(name.c_str(), O_RDWR);  // becomes the controlling terminal
            if (tty < 0 || dup2(tty, 0) < 0 || dup2(tty, 1) < 0 || dup2(tty, 2) < 0)
                _exit(126);
            rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            static RecordingDevice box;
            attach_device(&box);
            char arg0[] = "pexaro", cmd[] = "test";
            char* argv[] = {arg0, cmd, const_cast<char*>(test), nullptr};
            _exit(pexaro_main(3, argv));
        }
    }
    ~TerminalRun()
    {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (slave_ >= 0)
            close(slave_);
        if (master_ >= 0)
            close(master_);
    }
    bool started() const { return pid_ > 0; }

    void type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }
    void signal(int sig) { kill(pid_, sig); }

    // Reads what the terminal shows until text has come count times in all
    // (10 s at most). 1 when it came.
    bool wait_for(const std::string& text, std::size_t count = 1)
    {
        for (int ms = 0; ms < 10000; ms += 10) {
            drain(10);
            if (occurrences(text) >= count)
                return true;
        }
        return false;
    }
    std::size_t occurrences(const std::string& text) const { return ::occurrences(out, text); }

    // The run's end (10 s at most): its exit status, or 128 + the signal
    // that ended it; -1 when it did not end.
    int wait_end()
    {
        int status = wait_child(pid_, [this](int ms) { drain(ms); });
        ended_ = status >= 0;
        return status;
    }

    termios mode() const
    {
        termios t{};
        tcgetattr(slave_, &t);
        return t;
    }
    termios start_mode{};

private:
    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;

    // Keeps the terminal's output moving, so the child never blocks on it;
    // INPORT keeps only its tail.
    void drain(int timeout_ms)
    {
        pollfd p{master_, POLLIN, 0};
        char buf[4096];
        while (poll(&p, 1, timeout_ms) > 0 && (p.revents & POLLIN)) {
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, std::size_t(n));
            if (out.size() > (1u << 20))
                out.erase(0, out.size() - (1u << 16));
            timeout_ms = 0;
        }
    }
};

struct EndCase {
    const char* test;
    const char* first_line;  // shown once the test waits for keys
    const char* keys;        // typed while it runs, none of them may show
    const char* end_keys;    // typed to end it ("" when a signal ends it)
    int end_signal;          // sent to end it (0 when keys end it)
    int status;              // exit status, or 128 + signal
};

void PrintTo(const EndCase& c, std::ostream* os)
{
    *os << c.test << " ended by ";
    if (c.end_signal)
        *os << strsignal(c.end_signal);
    else
        for (const char* k = c.end_keys; *k; ++k)
            *os << (*k < ' ' ? "^" + std::string(1, char(*k + '@')) : std::string(1, *k));
}

class TerminalEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(TerminalEnds, KeysWithoutEchoAndTheModeGivenBack)
{
    const EndCase& c = GetParam();
    TerminalRun run(c.test);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.wait_for(c.first_line)) << run.out;

    termios keys_mode = run.mode();
    EXPECT_FALSE(keys_mode.c_lflag & ICANON) << "one key at a time";
    EXPECT_FALSE(keys_mode.c_lflag & ECHO);
    EXPECT_TRUE(keys_mode.c_lflag & ISIG) << "Ctrl-C must still interrupt";

    // Each key is answered at once, without Enter, and never shown: COUNTER
    // steps once a key, PAGE comes back to 0xAA after two.
    if (*c.keys) {
        std::size_t before = run.occurrences(c.first_line);
        std::size_t more = std::strcmp(c.test, "COUNTER") == 0 ? std::strlen(c.keys) : 1;
        run.type(c.keys);
        EXPECT_TRUE(run.wait_for(c.first_line, before + more)) << run.out;
        EXPECT_EQ(run.out.find_first_of("XJ"), std::string::npos) << "a key was echoed:\n" << run.out;
    }

    if (c.end_signal)
        run.signal(c.end_signal);
    else
        run.type(c.end_keys);
    EXPECT_EQ(run.wait_end(), c.status);
    EXPECT_TRUE(same_mode(run.mode(), run.start_mode)) << "the terminal was not given back";
}

const char* const increment = "COUNTER  : increment";

INSTANTIATE_TEST_SUITE_P(
    Bench, TerminalEnds,
    ::testing::Values(EndCase{"COUNTER", increment, "XJX", "q", 0, 1},
                      EndCase{"COUNTER", increment, "XJ", "\x03", 0, 128 + SIGINT},
                      EndCase{"COUNTER", increment, "XJ", "\x1c", 0, 128 + SIGQUIT},
                      EndCase{"COUNTER", increment, "XJ", "", SIGTERM, 128 + SIGTERM},
                      EndCase{"COUNTER", increment, "XJ", "", SIGHUP, 128 + SIGHUP},
                      // q at 0xAA loads 0x55; the next q ends it.
                      EndCase{"PAGE", "PAGE     : Wrote 0xAA", "JX", "qq", 0, 1},
                      EndCase{"PAGE", "PAGE     : Wrote 0xAA", "JX", "\x03", 0, 128 + SIGINT},
                      EndCase{"INPORT", "INPORT   : Read ff", "", "X", 0, 1}));

}  // namespace
