// The install: the four programs and their man pages, each page readable on
// its own, keeping up with its program's options and version.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

const char* const programs[] = {"pexaro", "pexaro-sim", "pexaro-info", "pexaro-dump"};

std::string man_page(const char* program)
{
    return read_text(std::string(PEXARO_MAN_DIR) + "/" + program + ".1");
}

TEST(Install, PutsEachProgramAndItsManPageUnderThePrefix)
{
    TempDir prefix;
    RunResult r = run_program(PEXARO_CMAKE, {"--install", PEXARO_BUILD_DIR, "--prefix", prefix.path()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        struct stat st {};
        EXPECT_EQ(stat(prefix.file(std::string("bin/") + program).c_str(), &st), 0);
        EXPECT_TRUE(st.st_mode & S_IXUSR);
        const std::string page = prefix.file(std::string("share/man/man1/") + program + ".1");
        EXPECT_EQ(read_text(page), man_page(program));
        // A page that only includes another (.so) cannot be read with man -l.
        EXPECT_EQ(man_page(program).compare(0, 4, ".TH "), 0);
        if (access("/usr/bin/man", X_OK) == 0) {
            RunResult m = run_program("/usr/bin/env", {"MANPAGER=cat", "MANWIDTH=80", "/usr/bin/man", "-l", page});
            EXPECT_EQ(m.status, 0) << m.err;
            EXPECT_NE(m.out.find("NAME"), std::string::npos);
        }
    }
}

// Every option the help text lists is in the man page ("--no-cart" is
// written \-\-no\-cart there), and the page's header names the version that
// --version prints.
TEST(Install, ManPagesKeepUpWithTheirPrograms)
{
    const std::pair<const char*, const char*> helped[] = {{"pexaro-sim", PEXARO_SIM_PATH},
                                                          {"pexaro-info", PEXARO_INFO_PATH},
                                                          {"pexaro-dump", PEXARO_DUMP_PATH}};
    for (const auto& p : helped) {
        SCOPED_TRACE(p.first);
        const std::string man = man_page(p.first);
        RunResult help = run_program(p.second, {"--help"});
        EXPECT_EQ(help.status, 0);
        std::size_t options = 0;
        for (std::size_t at = help.out.find("  --"); at != std::string::npos; at = help.out.find("  --", at + 1)) {
            std::size_t end = help.out.find_first_of(" =\n", at + 2);
            std::string in_roff;
            for (char c : help.out.substr(at + 2, end - at - 2))
                in_roff += c == '-' ? std::string("\\-") : std::string(1, c);
            EXPECT_NE(man.find(in_roff), std::string::npos) << in_roff;
            ++options;
        }
        EXPECT_GT(options, 2u);

        RunResult v = run_program(p.second, {"--version"});
        EXPECT_EQ(v.out, std::string(p.first) + " " + PEXARO_VERSION + "\n");
        EXPECT_EQ(v.err, "");
        EXPECT_EQ(v.status, 0);
    }
    for (const char* program : programs)
        EXPECT_NE(man_page(program).find(std::string("\"pexaro ") + PEXARO_VERSION + "\""), std::string::npos)
            << program;
}

}  // namespace
