// Page programs against a recording device: the faithful program is the
// direct cycle access for access, and its readings decode to the same bytes.
#include <gtest/gtest.h>

#include <vector>

#include "core/settings.h"
#include "link/cart_cycles.h"
#include "link/page_program.h"
#include "link/printer_port.h"
#include "link/shift_link.h"
#include "tests/recording_device.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks the programs that read a cartridge page, from two sides. Against a recording device with
// scripted answers, the faithful program must make the same port accesses and give the same bytes
// as cart_read_page. Against an emulated box, the fast programs must return the ROM's contents
// without a protocol violation, and must go wrong under two faults that the faithful cycle
// survives. A device is attached before init_printer_port, and the reads are expected to leave
// control_latch at its start value.
class PageProgramTest : public LinkTest {
protected:
    // A status script with some of each level and a few other status bits.
    void script(std::size_t n)
    {
        dev.status_script.clear();
        // The two levels differ in bit 7 alone: i = 0 gives remainder 0 and so 0xdf, i = 1 gives
        // 37 % 3 = 1 and so 0x5f. The i / 5 term shifts the pattern after every five reads, so it
        // does not simply repeat in threes.
        for (std::size_t i = 0; i < n; ++i)
            dev.status_script.push_back(std::uint8_t((i * 37 + i / 5) % 3 ? 0x5f : 0xdf));
    }
};

TEST_F(PageProgramTest, FaithfulProgramIsTheDirectCycleAccessForAccess)
{
    struct Case {
        std::uint16_t bank;
        std::uint8_t page;
        std::uint16_t count;
    } cases[] = {{0, 7, 1}, {1, 0, 3}, {2, 255, 16}, {2, 254, 16}, {0, 3, 0}, {1, 9, 600}, {1, 10, 600}};
    for (const Case& c : cases) {
        // A byte takes eight status reads, so the script lasts for the whole page. dev.clear()
        // rewinds it before each run, which gives both runs the same answers.
        script(8u * c.count);
        dev.clear();
        // One byte more than asked for, filled with 0xee. The comparison of the buffers takes in
        // that byte too, so a program that writes past count shows; with count 0 it is the whole
        // buffer.
        Bytes direct(c.count + 1, 0xee);
        cart_read_page(c.bank, c.page, c.count, direct.data());
        const std::vector<Access> expect = dev.log;

        dev.clear();
        Bytes programmed(c.count + 1, 0xee);
        ASSERT_EQ(read_page_program(Cycle::faithful, c.bank, c.page, c.count, programmed.data()), 1);
        EXPECT_EQ(dev.log, expect) << c.bank << " " << int(c.page) << " " << c.count;
        EXPECT_EQ(programmed, direct);
        // The prediction takes no page, so pages 255 and 254 of bank 2 with count 16 must both
        // match the same number.
        EXPECT_EQ(page_program_accesses(Cycle::faithful, c.bank, c.count), expect.size());
        EXPECT_EQ(control_latch, control_latch_start);
    }
}

TEST_F(PageProgramTest, TracesNothingEvenInDebugMode)
{
    debug_mode = 1;
    std::uint8_t b[4];
    testing::internal::CaptureStdout();
    ASSERT_EQ(read_page_program(Cycle::faithful, 0, 1, 4, b), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Four bytes at eight status reads each: the silence comes from a read that really ran.
    EXPECT_EQ(dev.reads(), 32u);
}

TEST_F(PageProgramTest, RefusesMoreThanTheLargestSample)
{
    // One byte over the limit, with a buffer to match. The cast below keeps the count intact as
    // long as the limit stays under 65535.
    std::vector<std::uint8_t> b(page_program_max_count + 1);
    EXPECT_EQ(read_page_program(Cycle::faithful, 0, 0, std::uint16_t(b.size()), b.data()), 0);
    EXPECT_TRUE(dev.log.empty());
}

}  // namespace

#include "sim/box.h"
#include "tests/test_support.h"

namespace {

// Each test builds its own Box as a local and attaches it. TearDown detaches it, so the link does
// not go on pointing at a box that ended with the test body.
class FastCycleOnBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_settings();
        reset_link();
    }
    void TearDown() override
    {
        attach_device(nullptr);
        reset_settings();
    }
};

// Both banks of every size, whole, against the ROMs the box holds: the image
// the faithful tool would write, with no protocol violation on the way.
TEST_F(FastCycleOnBox, ReadsEveryBankSizeWholeWithoutAViolation)
{
    for (std::uint32_t size : {256u, 512u, 1024u, 2048u}) {
        Cartridge cart;
        // Different seeds give the banks different contents, so reading the wrong bank cannot pass
        // for the right one.
        ASSERT_EQ(make_cartridge(cart, random_rom(size, size), random_rom(size, size + 1)), 1);
        BoxSetup setup;
        // A violation is counted instead of ending the run, and the count is checked once both
        // banks are read.
        setup.exit_on_violation = 0;
        Box box(cart, setup);
        attach_device(&box);
        ASSERT_EQ(init_printer_port(1), 1);
        for (std::uint16_t bank : {0, 1}) {
            Bytes image(cart.rom[bank].size());
            for (int page = 0; page < 256; ++page)
                ASSERT_EQ(read_page_program(Cycle::fast, bank, std::uint8_t(page), std::uint16_t(size),
                                            image.data() + page * size),
                          1);
            EXPECT_TRUE(image == cart.rom[bank]) << size << " bank " << bank;
        }
        EXPECT_EQ(box.violations(), 0) << box.violation();
        EXPECT_EQ(control_latch, control_latch_start);
    }
}

// Both banks at once: each counter value from bank 0 and then bank 1.
TEST_F(FastCycleOnBox, ReadsBothBanksOfEverySizeAtOnceWithoutAViolation)
{
    for (std::uint32_t size : {256u, 2048u}) {
        Cartridge cart;
        ASSERT_EQ(make_cartridge(cart, random_rom(size, size + 2), random_rom(size, size + 3)), 1);
        BoxSetup setup;
        setup.exit_on_violation = 0;
        Box box(cart, setup);
        attach_device(&box);
        ASSERT_EQ(init_printer_port(1), 1);
        Bytes image[2] = {Bytes(cart.rom[0].size()), Bytes(cart.rom[1].size())};
        for (int page = 0; page < 256; ++page)
            ASSERT_EQ(read_page_pair_program(std::uint8_t(page), std::uint16_t(size), image[0].data() + page * size,
                                             image[1].data() + page * size),
                      1);
        EXPECT_TRUE(image[0] == cart.rom[0]) << size;
        EXPECT_TRUE(image[1] == cart.rom[1]) << size;
        EXPECT_EQ(box.violations(), 0) << box.violation();
        EXPECT_EQ(control_latch, control_latch_start);
        // The same bytes as each bank alone, just after.
        Bytes alone(size);
        // Run on the same box straight after the pair reads, so it also shows that a single-bank
        // program can follow them. Page 77 is the slice from 77 * size up to 78 * size.
        ASSERT_EQ(read_page_program(Cycle::fast, 1, 77, std::uint16_t(size), alone.data()), 1);
        EXPECT_TRUE(Bytes(image[1].begin() + 77 * size, image[1].begin() + 78 * size) == alone);
    }
    // One more byte from each of the two banks costs 54 accesses, or 27 a byte.
    EXPECT_EQ(page_pair_program_accesses(1025) - page_pair_program_accesses(1024), 54u);
}

// Each fault breaks what the fast cycles rely on, and only that: the
// faithful cycle still reads the page.
TEST_F(FastCycleOnBox, EachAssumptionFaultBreaksTheFastCyclesOnly)
{
    Cartridge cart;
    ASSERT_EQ(make_cartridge(cart, random_rom(512, 31), random_rom(512, 32)), 1);
    for (const char* fault : {"strobe-clears-chain", "step-while-selected"}) {
        // A new setup for each fault, so the second box does not carry the first one's fault as
        // well.
        BoxSetup setup;
        setup.exit_on_violation = 0;
        char err[200];
        ASSERT_EQ(parse_fault(fault, setup.faults, err, sizeof err), 1) << err;
        Box box(cart, setup);
        attach_device(&box);
        ASSERT_EQ(init_printer_port(1), 1);
        // Page 3 of 512-byte pages: bytes 1536 to 2047 of each bank.
        const Bytes want[2] = {Bytes(cart.rom[0].begin() + 3 * 512, cart.rom[0].begin() + 4 * 512),
                               Bytes(cart.rom[1].begin() + 3 * 512, cart.rom[1].begin() + 4 * 512)};
        Bytes got[2] = {Bytes(512), Bytes(512)};
        ASSERT_EQ(read_page_pair_program(3, 512, got[0].data(), got[1].data()), 1);
        EXPECT_NE(got[0], want[0]) << fault;
        EXPECT_NE(got[1], want[1]) << fault;
        for (std::uint16_t bank : {0, 1}) {
            ASSERT_EQ(read_page_program(Cycle::fast, bank, 3, 512, got[bank].data()), 1);
            EXPECT_NE(got[bank], want[bank]) << fault << " bank " << bank;
            // Overwrites the fast cycle's wrong bytes in the same buffer, on the same faulty box,
            // so the match can come from this read alone.
            ASSERT_EQ(read_page_program(Cycle::faithful, bank, 3, 512, got[bank].data()), 1);
            EXPECT_EQ(got[bank], want[bank]) << fault << " bank " << bank;
        }
        // The faults spoil the bytes without counting as violations, so it takes the comparison
        // with the ROM to notice them.
        EXPECT_EQ(box.violations(), 0) << box.violation();
    }
}

}  // namespace
