// The interactive bench tests (INPORT, PAGE, COUNTER) with a scripted
// keyboard, against a recording device: the lines they print and the latch
// loads each key gives.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/settings.h"
#include "diag/dispatch.h"
#include "link/printer_port.h"
#include "platform/device.h"
#include "platform/keyboard.h"
#include "tests/bench_support.h"
#include "tests/latch_events.h"
#include "tests/recording_device.h"

namespace {

// A key, and how many times key_waiting answers "no key" before it.
struct Key {
    int code;
    int no_key_polls = 0;
};

class ScriptedKeys : public KeySource {
public:
    std::vector<Key> script;
    std::size_t next = 0;
    bool read_past_end = false;

    int waiting() override
    {
        if (next < script.size() && script[next].no_key_polls > 0) {
            --script[next].no_key_polls;
            return 0;
        }
        return 1;
    }
    int take() override
    {
        if (next == script.size()) {
            read_past_end = true;
            return 'q';
        }
        return script[next++].code;
    }
};

std::vector<Key> keys_of(const std::string& s)
{
    std::vector<Key> k;
    for (char c : s)
        k.push_back({static_cast<unsigned char>(c)});
    return k;
}

std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class BenchKeys : public ::testing::Test {
protected:
    RecordingDevice box;
    ScriptedKeys keys;

    void SetUp() override
    {
        reset_settings();
        reset_link();
        attach_device(&box);
        ASSERT_TRUE(init_printer_port(1));
        box.clear();
        attach_key_source(&keys);
    }
    void TearDown() override
    {
        attach_key_source(nullptr);
        attach_device(nullptr);
        reset_settings();
    }

    // Runs the test with these keys; the output it printed.
    std::string run(const char* name, const std::vector<Key>& script, int quiet = 0)
    {
        keys.script = script;
        quiet_mode = quiet;
        testing::internal::CaptureStdout();
        EXPECT_EQ(run_test(name), 1);
        console_flush();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(keys.read_past_end) << "the test went on after the last key";
        return out;
    }
};

const std::string& inc = counter_increment;
const std::string& clr = counter_reset_line;

std::string times(const std::string& s, int n)
{
    std::string r;
    while (n-- > 0)
        r += s;
    return r;
}

std::vector<std::string> steps(int n)
{
    return std::vector<std::string>(std::size_t(n), "step");
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct CounterCase {
    const char* what;
    std::vector<Key> keys;
    std::string lines;                // after the key list
    std::vector<std::string> events;  // after the first reset
};

void PrintTo(const CounterCase& c, std::ostream* os)
{
    *os << c.what;
}

class CounterModes : public BenchKeys, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(CounterModes, LinesAndCounterLoads)
{
    const CounterCase& c = GetParam();
    EXPECT_EQ(run("COUNTER", c.keys), counter_key_list + c.lines);
    EXPECT_EQ(latch_events(box.writes()), std::vector<std::string>{"reset"} + c.events);
    EXPECT_EQ(keys.next, c.keys.size()) << "every key taken";

    // Quiet: the same loads, not a line.
    box.clear();
    keys.next = 0;
    EXPECT_EQ(run("COUNTER", c.keys, 1), "");
    EXPECT_EQ(latch_events(box.writes()), std::vector<std::string>{"reset"} + c.events);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CounterModes,
    ::testing::Values(
        CounterCase{"q ends without a step", keys_of("q"), inc, steps(1)},
        // Capital letters are ordinary keys; in step mode key_waiting is not
        // asked, so the polls scripted before q are never used.
        CounterCase{"one step per key", keys_of(" AQRSCs") + std::vector<Key>{{'q', 5}}, times(inc, 8), steps(8)},
        CounterCase{"c resets, then steps", keys_of("c q"), inc + clr + inc + inc,
                    steps(1) + std::vector<std::string>{"reset"} + steps(2)},
        // Run mode steps while no key waits: 5 polls without one give 5
        // steps, then x is taken (one more step) and q ends it.
        CounterCase{"r runs until the next key", std::vector<Key>{{'r'}, {'x', 5}, {'q'}}, times(inc, 8), steps(8)},
        // s is taken in run mode and gives one more step, then waits again.
        CounterCase{"s back to step mode", std::vector<Key>{{'r'}, {'s', 3}, {' '}, {'q'}}, times(inc, 7), steps(7)},
        CounterCase{"c in run mode", std::vector<Key>{{'r'}, {'c', 1}, {'q', 1}}, times(inc, 3) + clr + times(inc, 2),
                    steps(3) + std::vector<std::string>{"reset"} + steps(2)}),
    [](const ::testing::TestParamInfo<CounterCase>& i) {
        std::string name = i.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

struct PageCase {
    std::string keys;
    int loads;  // page latch loads, 0xAA first, alternating
    std::size_t taken;
};

void PrintTo(const PageCase& c, std::ostream* os)
{
    *os << "keys " << c.keys;
}

class PageToggle : public BenchKeys, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PageToggle, EveryKeyFlipsTheLatchUntilQAt55)
{
    const PageCase& c = GetParam();
    std::string lines;
    std::vector<std::string> events;
    for (int i = 0; i < c.loads; ++i) {
        lines += i % 2 ? page_55 : page_aa;
        events.push_back(i % 2 ? "page 55" : "page aa");
    }
    EXPECT_EQ(run("PAGE", keys_of(c.keys)), lines);
    EXPECT_EQ(latch_events(box.writes()), events);
    EXPECT_EQ(keys.next, c.taken);

    box.clear();
    keys.next = 0;
    EXPECT_EQ(run("PAGE", keys_of(c.keys), 1), "");
    EXPECT_EQ(latch_events(box.writes()), events);
}

INSTANTIATE_TEST_SUITE_P(Keys, PageToggle,
                         ::testing::Values(PageCase{"xq", 2, 2},
                                           // q after 0xAA loads 0x55 and waits again.
                                           PageCase{"qq", 2, 2}, PageCase{"qxqq", 4, 4},
                                           // Capital Q never ends it; the q ends it, the y stays.
                                           PageCase{"QQQqy", 4, 4}));

TEST_F(BenchKeys, InportWithAKeyWaitingPrintsOneLineAndLeavesTheKey)
{
    box.status_script = {0x5a};
    EXPECT_EQ(run("INPORT", keys_of("k")), "INPORT   : Read 5a\n");
    EXPECT_EQ(box.log, (std::vector<Access>{{'R', 0x379, 0x5a}}));
    EXPECT_EQ(keys.next, 0u);
}

TEST_F(BenchKeys, InportShowsTheRegisterRawUntilAKeyWaits)
{
    box.status_script = {0x00, 0x87, 0xff};
    EXPECT_EQ(run("INPORT", {{'k', 2}}), "INPORT   : Read 00\nINPORT   : Read 87\nINPORT   : Read ff\n");
    EXPECT_EQ(box.reads(), 3u);
    EXPECT_TRUE(box.writes().empty());
    EXPECT_EQ(keys.next, 0u);
}

TEST_F(BenchKeys, QuietInportOnlyWaitsForAKey)
{
    EXPECT_EQ(run("INPORT", {{'k', 3}}, 1), "");
    EXPECT_TRUE(box.log.empty());
    EXPECT_EQ(keys.next, 0u);
}

// SIZE and CART match on their first four characters, the others whole and
// case-sensitive; a name that matches nothing runs nothing and prints nothing.
TEST_F(BenchKeys, RunTestNames)
{
    const struct {
        const char* name;
        const char* out;  // a recording device fails the loopback at value 1
    } cases[] = {{"SIZE1", "LOOPBACK : FAILED\n"}, {"CARTRIDGE", "LOOPBACK : FAILED\n"}, {"PAGES", ""},
                 {"INPORTS", ""}, {"COUNTERS", ""}, {"LOOPBACKS", ""}, {"page", ""}, {"SIZ", ""}, {"", ""}};
    for (const auto& c : cases) {
        box.clear();
        testing::internal::CaptureStdout();
        EXPECT_EQ(run_test(c.name), 0) << c.name;
        console_flush();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.name;
        EXPECT_EQ(box.log.empty(), *c.out == 0) << c.name;
    }
    EXPECT_EQ(keys.next, 0u);
}

}  // namespace
