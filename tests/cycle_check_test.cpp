// The sample-page check of the fast cycle on the emulated box: it agrees on
// a sound box, and each fault that breaks one of the fast cycle's two
// assumptions makes it disagree, while the faithful cycle still reads right.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cart/cycle_check.h"
#include "core/settings.h"
#include "link/page_program.h"
#include "link/printer_port.h"
#include "link/shift_link.h"
#include "sim/box.h"
#include "tests/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Checked {
    int result;
    std::string why;
    Bytes fast, faithful;  // page 0 of bank 0 both ways
};

Checked check(const Cartridge& cart, const char* fault, std::uint16_t size0, std::uint16_t size1)
{
    reset_settings();
    reset_link();
    BoxSetup setup;
    setup.exit_on_violation = 0;
    char err[200];
    if (*fault) {
        EXPECT_EQ(parse_fault(fault, setup.faults, err, sizeof err), 1) << err;
    }
    Box box(cart, setup);
    attach_device(&box);
    EXPECT_EQ(init_printer_port(1), 1);
    Checked c;
    char why[200] = "";
    c.result = fast_cycle_agrees(size0, size1, why, sizeof why);
    c.why = why;
    const std::uint16_t n = size0 ? size0 : 256;
    c.fast.resize(n), c.faithful.resize(n);
    EXPECT_EQ(read_page_program(Cycle::fast, 0, 0, n, c.fast.data()), 1);
    EXPECT_EQ(read_page_program(Cycle::faithful, 0, 0, n, c.faithful.data()), 1);
    EXPECT_EQ(box.violations(), 0) << box.violation();
    attach_device(nullptr);
    return c;
}

Bytes page(const Bytes& rom, int p, std::size_t size)
{
    return Bytes(rom.begin() + long(p * size), rom.begin() + long((p + 1) * size));
}

TEST(CycleCheck, AgreesOnASoundBoxAndEachAssumptionFaultBreaksIt)
{
    // Banks of one page size are also read both at once.
    for (std::uint16_t size1 : {256, 1024}) {
        const Bytes rom0 = random_rom(1024, 21), rom1 = random_rom(size1, 22);
        Cartridge cart;
        ASSERT_EQ(make_cartridge(cart, rom0, rom1), 1);
        const struct {
            const char* fault;
            int result;
            const char* why;
        } cases[] = {
            {"", 1, ""},
            // The counter never steps: the fast cycle reads byte 0 throughout.
            {"strobe-clears-chain", 0, "bank 0 page 0: "},
            {"step-while-selected", 0, "bank 0 page 0: "},
        };
        for (const auto& c : cases) {
            const Checked k = check(cart, c.fault, 1024, size1);
            EXPECT_EQ(k.result, c.result) << c.fault << " " << size1;
            EXPECT_EQ(k.why.substr(0, std::string(c.why).size()), c.why) << c.fault;
            EXPECT_EQ(k.faithful, page(rom0, 0, 1024)) << c.fault << ": the faithful cycle reads through it";
            if (c.result == 0) {
                EXPECT_EQ(k.fast, Bytes(1024, rom0[0])) << c.fault;
            }
        }
    }
}

// Uniform pages cannot show a counter that does not step: the check looks
// on to the first page with varied bytes, from each end.
TEST(CycleCheck, LooksPastUniformPagesFromEachEnd)
{
    struct Case {
        int varied_page;  // the only page whose bytes are not all one value
        std::uint16_t bank;
    } cases[] = {{4, 0}, {8, 0}, {251, 1}};
    for (const Case& c : cases) {
        Bytes rom(256 * 256);
        for (int p = 0; p < 256; ++p)
            std::fill_n(rom.begin() + p * 256, 256, std::uint8_t(p));
        const Bytes r = random_bytes(256, 5);
        std::copy(r.begin(), r.end(), rom.begin() + c.varied_page * 256);
        Cartridge cart;
        ASSERT_EQ(make_cartridge(cart, c.bank ? Bytes() : rom, c.bank ? rom : Bytes()), 1);
        const std::uint16_t s0 = c.bank ? 0 : 256, s1 = c.bank ? 256 : 0;
        EXPECT_EQ(check(cart, "", s0, s1).result, 1) << c.varied_page;
        const Checked k = check(cart, "step-while-selected", s0, s1);
        EXPECT_EQ(k.result, 0) << c.varied_page;
        // The fast cycle reads the page's byte 0 throughout.
        unsigned differ = 0, first = 0;
        for (unsigned i = 255; i >= 1; --i)
            if (r[i] != r[0])
                ++differ, first = i;
        char want[200];
        std::snprintf(want, sizeof want,
                      "bank %d page %d: %u of 256 bytes differ, the first at offset %u (fast %02x, faithful %02x)",
                      c.bank, c.varied_page, differ, first, r[0], r[first]);
        EXPECT_EQ(k.why, want)            << c.varied_page;
    }
}

}  // namespace
