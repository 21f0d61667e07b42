// What a person needs beside the port: the udev rule that make install puts
// where udev reads it, for the adapters the port looks for, and the wiring
// table the README and the man page repeat from the one pexaro-dump --help
// prints.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/ftdi_port.h"
#include "tests/test_support.h"

namespace {

TEST(FtdiInstall, PutsTheUdevRuleWhereUdevReadsItForEachDefaultAdapter)
{
    TempDir prefix;
    RunResult r = run_program(PEXARO_CMAKE, {"--install", PEXARO_BUILD_DIR, "--prefix", prefix.path()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string rule = read_text(prefix.file("lib/udev/rules.d/60-pexaro-ftdi.rules"));
    EXPECT_EQ(rule, read_text(PEXARO_SOURCE_DIR "/udev/60-pexaro-ftdi.rules"));
    for (const char* pid : {"6014", "6010"}) {
        const std::string match =
            std::string("SUBSYSTEM==\"usb\", ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"") + pid + "\"";
        EXPECT_NE(rule.find(match), std::string::npos) << pid;
    }
    EXPECT_NE(rule.find("TAG+=\"uaccess\""), std::string::npos);
}

TEST(FtdiInstall, TheReadmeAndTheManPageCarryTheWiringTable)
{
    for (const char* doc : {"README.md", "man/pexaro-dump.1"}) {
        SCOPED_TRACE(doc);
        const std::string text = read_text(std::string(PEXARO_SOURCE_DIR "/") + doc);
        std::istringstream table(ftdi_wiring_text);
        std::string line;
        int rows = 0;
        while (std::getline(table, line)) {
            if (line.rfind("  ", 0) != 0)
                continue;
            EXPECT_NE(text.find(line + "\n"), std::string::npos) << line;
            ++rows;
        }
        EXPECT_EQ(rows, 11);  // the heading, eight data lines, Busy, ground
        EXPECT_NE(text.find("74HCT245"), std::string::npos);
    }
}

}  // namespace
