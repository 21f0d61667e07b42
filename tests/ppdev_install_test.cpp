// The install: the programs and their man pages, which keep up with
// pexaro-sim's and pexaro-dump's options.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

TEST(Install, PutsProgramsAndManPageUnderThePrefix)
{
    TempDir prefix;
    RunResult r = run_program(PEXARO_CMAKE, {"--install", PEXARO_BUILD_DIR, "--prefix", prefix.path()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* file : {"bin/pexaro", "bin/pexaro-sim", "bin/pexaro-dump"}) {
        struct stat st {};
        EXPECT_EQ(stat(prefix.file(file).c_str(), &st), 0) << file;
        EXPECT_TRUE(st.st_mode & S_IXUSR) << file;
    }
    EXPECT_EQ(read_file(prefix.file("share/man/man1/pexaro.1")), read_file(PEXARO_MAN_PAGE));
    EXPECT_FALSE(read_file(prefix.file("share/man/man1/pexaro-sim.1")).empty());
    EXPECT_EQ(read_file(prefix.file("share/man/man1/pexaro-dump.1")), read_file(PEXARO_DUMP_MAN_PAGE));
}

// Each long option that the help text lists stands in the man page.
void expect_options_in_man_page(const RunResult& help, const char* man_page)
{
    std::vector<std::uint8_t> page = read_file(man_page);
    const std::string man(page.begin(), page.end());
    std::size_t options = 0;
    for (std::size_t at = help.out.find("  --"); at != std::string::npos; at = help.out.find("  --", at + 1)) {
        std::size_t end = help.out.find_first_of(" =\n", at + 2);
        std::string option = help.out.substr(at + 2, end - at - 2);
        std::string in_roff;  // "--no-cart" is written \-\-no\-cart
        for (char c : option)
            in_roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(man.find(in_roff), std::string::npos) << option;
        ++options;
    }
    EXPECT_GT(options, 0u);
}

TEST(Install, ManPageNamesEveryOptionOfPexaroSim)
{
    expect_options_in_man_page(run_sim({"--help"}), PEXARO_MAN_PAGE);
}

TEST(Install, ManPageNamesEveryOptionOfPexaroDump)
{
    expect_options_in_man_page(run_program(PEXARO_DUMP_PATH, {"--help"}), PEXARO_DUMP_MAN_PAGE);
}

}  // namespace
