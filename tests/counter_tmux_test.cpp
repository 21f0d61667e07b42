// COUNTER as a person runs it: pexaro-sim in a shell in tmux, keys typed
// with send-keys and the screen read with capture-pane. The keys must not
// show, and the shell's terminal must be back in its own mode (stty -a the
// same as before) after q and after Ctrl-C.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/bench_support.h"
#include "tests/test_support.h"
#include "tests/tmux_shell.h"

namespace {

// The lines COUNTER printed below its key list, one string each.
std::vector<std::string> counter_lines(const std::string& screen)
{
    std::vector<std::string> lines;
    std::size_t at = screen.find("  'c' - Clear counter\n");
    if (at == std::string::npos)
        return lines;
    std::stringstream rest(screen.substr(at));
    std::string l;
    std::getline(rest, l);  // the key list's last line
    std::getline(rest, l);  // and the blank line below it
    while (std::getline(rest, l))
        lines.push_back(l);
    return lines;
}

const char* const increment = "COUNTER  : increment";

TEST(CounterInTmux, KeysNotEchoedAndTerminalBackAfterQAndCtrlC)
{
    const std::string tmux = find_tmux();
    if (tmux.empty())
        GTEST_SKIP() << "tmux is not installed: the terminal test of COUNTER needs it (apt-get install tmux)";
    TmuxShell sh(tmux);
    ASSERT_TRUE(sh.started()) << "tmux would not start a session";
    const std::string sim = PEXARO_SIM_PATH;

    // Ended by q: the next commands of the line run in the shell's terminal.
    sh.line("stty -a > before.txt; " + sim + " -- test counter; echo status=$?; stty -a > after_q.txt; echo END$((1+1))");
    ASSERT_TRUE(sh.wait_for(increment)) << sh.screen();
    // One step per key, at once and without Enter; capital letters are
    // ordinary keys, and none of them shows.
    const std::string keys = "XJ K";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        sh.type(keys.substr(i, 1));
        ASSERT_TRUE(sh.wait_for(increment, i + 2)) << sh.screen();
    }
    sh.type("c");
    ASSERT_TRUE(sh.wait_for("COUNTER  : reset")) << sh.screen();
    ASSERT_TRUE(sh.wait_for(increment, keys.size() + 2)) << sh.screen();
    sh.type("q");
    ASSERT_TRUE(sh.wait_for("END2")) << sh.screen();
    std::string screen = sh.screen();
    EXPECT_NE(screen.find("\nstatus=1\n"), std::string::npos) << screen;
    std::vector<std::string> expected(keys.size() + 1, increment);
    expected.push_back("COUNTER  : reset");
    expected.push_back(increment);
    std::vector<std::string> shown = counter_lines(screen);
    ASSERT_GE(shown.size(), expected.size()) << screen;
    shown.resize(expected.size());
    EXPECT_EQ(shown, expected) << "a key was echoed or a line is wrong:\n" << screen;

    const std::string before = read_text(sh.dir.file("before.txt"));
    ASSERT_NE(before.find(" icanon"), std::string::npos) << before;
    ASSERT_NE(before.find(" echo "), std::string::npos) << before;
    EXPECT_EQ(read_text(sh.dir.file("after_q.txt")), before);

    // Ended by Ctrl-C: the signal's own end (status 130), then a fresh
    // command line. The screen still holds the first run: count on from it.
    const std::size_t earlier = occurrences(screen, increment);
    sh.line(sim + " -- test counter");
    ASSERT_TRUE(sh.wait_for(increment, earlier + 1)) << sh.screen();
    sh.type("X");
    ASSERT_TRUE(sh.wait_for(increment, earlier + 2)) << sh.screen();
    sh.key("C-c");
    sh.line("echo status=$?; stty -a > after_c.txt; echo END$((1+2))");
    ASSERT_TRUE(sh.wait_for("END3")) << sh.screen();
    screen = sh.screen();
    const std::size_t second_start = screen.rfind(" -- test counter\n");
    ASSERT_NE(second_start, std::string::npos) << screen;
    const std::string second_run = screen.substr(second_start);
    EXPECT_NE(second_run.find("\nstatus=130\n"), std::string::npos) << screen;
    EXPECT_EQ(second_run.find("X"), std::string::npos) << "a key was echoed:\n" << screen;
    EXPECT_EQ(read_text(sh.dir.file("after_c.txt")), before);
}

}  // namespace
