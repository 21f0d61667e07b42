// pexaro-dump's progress line as a person sees it: in a shell on a terminal
// (tmux), every byte the terminal receives recorded. The line is redrawn in
// place with the bank, the percentage, the bytes a second and the time left,
// and cleared before the report or when Ctrl-C ends the run; there is none
// with -q, nor when standard error is not the terminal.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/bench_support.h"
#include "tests/tmux_shell.h"

namespace {

TEST(DumpProgressInTmux, RedrawnInPlaceAndClearedBeforeTheReport)
{
    const std::string tmux = find_tmux();
    if (tmux.empty())
        GTEST_SKIP() << "tmux is not installed: the terminal test of the progress line needs it";
    TmuxShell sh(tmux);
    ASSERT_TRUE(sh.started()) << "tmux would not start a session";
    write_file(sh.dir.file("a.rom"), random_rom(2048, 1));
    // Banks of two page sizes are read one after the other.
    write_file(sh.dir.file("b.rom"), random_rom(1024, 2));
    const std::string dump = std::string(PEXARO_DUMP_PATH) + " -p sim:bank0=a.rom,bank1=b.rom ";
    const std::string raw = sh.dir.file("terminal.raw");
    sh.record(raw);

    sh.line(dump + "one.lnx; echo END$((1+0))");
    ASSERT_TRUE(sh.wait_for("END1")) << sh.screen();
    std::string bytes = read_text(raw);
    // Drawn from the line's start, the old text erased after the new.
    const std::regex line("\rreading bank ([01]), pass ([12]) of 2: +([0-9]+)%  [0-9,]+ bytes/s  "
                          "([0-9]+:[0-9]{2}|--:--) left\x1b\\[K");
    const auto first = std::sregex_iterator(bytes.begin(), bytes.end(), line);
    ASSERT_GE(std::distance(first, std::sregex_iterator()), 2) << bytes;
    // Each pass over bank 0, then bank 1; the percentage of the whole run.
    int last_step = 0, last_percent = 0;
    for (auto m = first; m != std::sregex_iterator(); ++m) {
        const int step = 2 * std::stoi((*m)[2]) + std::stoi((*m)[1]);
        EXPECT_GE(step, last_step) << m->str();
        EXPECT_GE(std::stoi((*m)[3]), last_percent) << m->str();
        last_step = step;
        last_percent = std::stoi((*m)[3]);
    }
    EXPECT_EQ(last_step, 2 * 2 + 1);
    EXPECT_EQ(last_percent, 100);
    // Cleared before the report: the report's first line follows the clear.
    EXPECT_NE(bytes.find("left\x1b[K\r\x1b[Kone.lnx:"), std::string::npos) << bytes;
    const std::string screen = sh.screen();
    EXPECT_EQ(screen.find("bytes/s"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\none.lnx:\n  bank 0:   512K, 256 pages of 2,048 bytes\n"), std::string::npos) << screen;

    // Banks of one page size are read both at once.
    std::size_t before = bytes.size();
    sh.line(std::string(PEXARO_DUMP_PATH) + " -p sim:bank0=a.rom,bank1=a.rom same.lnx; echo END$((0+0))");
    ASSERT_TRUE(sh.wait_for("END0")) << sh.screen();
    bytes = read_text(raw).substr(before);
    EXPECT_NE(bytes.find("\rreading both banks, pass 2 of 2: 100%"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("reading bank"), std::string::npos) << bytes;

    // With -q, or with standard error elsewhere, the terminal gets the report alone.
    before = read_text(raw).size();
    sh.line(dump + "-q two.lnx; " + dump + "three.lnx 2>err.txt; echo END$((1+1))");
    ASSERT_TRUE(sh.wait_for("END2")) << sh.screen();
    bytes = read_text(raw).substr(before);
    EXPECT_EQ(bytes.find("bytes/s"), std::string::npos) << bytes;
    EXPECT_EQ(occurrences(bytes, "  result:   trustworthy"), 2u) << bytes;
    EXPECT_EQ(read_text(sh.dir.file("err.txt")), "");

    // Ctrl-C in mid-read: the line is cleared, the run ends as the signal
    // ends it, and the earlier image stands.
    const std::size_t third = read_text(raw).size();
    sh.line(dump + "--exact --passes 6 one.lnx");
    ASSERT_TRUE(sh.wait_for("bytes/s")) << sh.screen();
    sh.key("C-c");
    sh.line("echo status=$?");
    ASSERT_TRUE(sh.wait_for("status=130")) << sh.screen();
    bytes = read_text(raw).substr(third);
    const std::size_t last = bytes.rfind("left\x1b[K");
    ASSERT_NE(last, std::string::npos) << bytes;
    // Between the last line and its clearing only the terminal's echo of Ctrl-C.
    const std::size_t cleared = bytes.find("\r\x1b[K", last);
    ASSERT_NE(cleared, std::string::npos) << bytes.substr(last);
    const std::string between = bytes.substr(last + 7, cleared - last - 7);
    EXPECT_TRUE(between.empty() || between == "^C") << between;
    EXPECT_EQ(sh.screen().find("bytes/s"), std::string::npos) << sh.screen();
    EXPECT_EQ(read_text(sh.dir.file("one.lnx")).size(), 64u + 512 * 1024 + 256 * 1024);

    // On a terminal narrower than the line, the line is cut to fit: one that
    // wrapped would leave its first rows behind at each redraw. The rate
    // goes first, then the line's end.
    for (const int cols : {50, 30}) {
        const std::string n = std::to_string(cols);
        const std::size_t fourth = read_text(raw).size();
        sh.line("stty cols " + n + "; " + dump + "--exact narrow.lnx; stty cols 120; echo END$((" + n + "+0))");
        ASSERT_TRUE(sh.wait_for("END" + n)) << sh.screen();
        bytes = read_text(raw).substr(fourth);
        const std::regex drawn("\r(reading[^\r\x1b]*)\x1b\\[K");
        std::size_t lines = 0;
        for (auto m = std::sregex_iterator(bytes.begin(), bytes.end(), drawn); m != std::sregex_iterator(); ++m) {
            ++lines;
            const std::string text = (*m)[1];
            EXPECT_LE(text.size(), std::size_t(cols - 1)) << text;
            EXPECT_EQ(text.find("bytes/s"), std::string::npos) << text;
            if (cols == 50) {
                EXPECT_EQ(text.substr(text.size() - 5), " left") << text;
            }
        }
        EXPECT_GE(lines, 1u) << bytes;
    }
}

}  // namespace
