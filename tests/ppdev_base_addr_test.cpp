// The kernel's base-addr text: the first of its two numbers is the port's base.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "platform/base_addr.h"

namespace {

struct Case {
    const char* text;
    int ok;
    std::uint16_t base;  // when ok
};

class BaseAddr : public ::testing::TestWithParam<Case> {};

TEST_P(BaseAddr, Parses)
{
    const Case& c = GetParam();
    std::uint16_t base = 0x1234;
    EXPECT_EQ(parse_base_addr(c.text, &base), c.ok) << c.text;
    EXPECT_EQ(base, c.ok ? c.base : 0x1234) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Kernel, BaseAddr,
    ::testing::Values(Case{"888\t1912\n", 1, 0x378},  // a port on the board, ECP at 0x778
                      Case{"53248\t0\n", 1, 0xd000},  // a PCI card
                      Case{"0\t0\n", 1, 0},           // a port without I/O registers
                      Case{"65535\t0\n", 1, 0xffff},
                      Case{"888\n", 1, 0x378},
                      Case{"888", 1, 0x378},
                      Case{"", 0, 0},
                      Case{"\t1912\n", 0, 0},
                      Case{"65536\t0\n", 0, 0},  // beyond the I/O space
                      Case{"99999999999999999999\t0\n", 0, 0},
                      Case{"0x378\t0\n", 0, 0},
                      Case{"-888\t0\n", 0, 0},
                      Case{" 888\t0\n", 0, 0},
                      Case{"888 1912\n", 0, 0}),
    [](const ::testing::TestParamInfo<Case>& info) {
        // The case's number and its text, as a test name can hold it.
        std::string name = std::to_string(info.index) + "_";
        for (const char* p = info.param.text; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

}  // namespace
