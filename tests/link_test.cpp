// The shift link and the cartridge cycles, write by write, against a
// recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/settings.h"
#include "link/cart_cycles.h"
#include "link/fast_cycle.h"
#include "link/printer_port.h"
#include "link/shift_link.h"
#include "tests/recording_device.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What the host must write to shift one byte out, built bit by bit here
// independently of the link.
Bytes shift_out(std::uint8_t v)
{
    // The data bit is 0x02 and the clock 0x04, both on top of the idle value 0x80. One byte takes
    // 18 writes: two for each of 8 bits, and an idle write at either end.
    Bytes w{0x80};
    for (int bit = 7; bit >= 0; --bit) {
        std::uint8_t d = (v >> bit) & 1 ? 0x02 : 0x00;
        w.push_back(0x80 | d);
        w.push_back(0x84 | d);
    }
    w.push_back(0x80);
    return w;
}

// The shifted byte and a pulse of the control strobe, bit 0x01: 18 + 3 = 21 writes.
Bytes control_load(std::uint8_t v)
{
    const Bytes strobe{0x80, 0x81, 0x80};
    return shift_out(v) + strobe;
}

Bytes page_strobe_writes()
{
    return {0x80, 0xC0, 0x80};
}

Bytes shift_in_writes()
{
    Bytes w{0x80};
    for (int i = 0; i < 8; ++i)
        w = w + Bytes(1, 0x84) + Bytes(1, 0x80);
    return w;
}

// 21 writes select the bank, 7 wait and pulse the read strobe 0x20, 17 shift the byte in and 21
// deselect: 66 in all.
Bytes read_byte_writes(std::uint8_t select, std::uint8_t deselect)
{
    const Bytes wait_and_strobe{0x80, 0x80, 0x80, 0x80, 0xA0, 0xA0, 0x80};
    return control_load(select) + wait_and_strobe + shift_in_writes() + control_load(deselect);
}

TEST_F(LinkTest, ShiftOutWritesEachBitBeforeTheRisingClock)
{
    // Holds the helper itself against a list written out by hand, since the other tests build
    // their expectations from it. 0xA5 is 10100101, so the first pair is 0x82, 0x86 and the second
    // 0x80, 0x84.
    EXPECT_EQ(shift_out(0xA5), (Bytes{0x80, 0x82, 0x86, 0x80, 0x84, 0x82, 0x86, 0x80, 0x84, 0x80, 0x84, 0x82,
                                      0x86, 0x80, 0x84, 0x82, 0x86, 0x80}));
    for (std::uint8_t v : {0x00, 0xFF, 0xA5}) {
        dev.clear();
        pexaro_shift_out_byte(v);
        EXPECT_EQ(dev.writes(), shift_out(v)) << int(v);
        EXPECT_EQ(dev.reads(), 0u);
    }
    for (const Access& a : dev.log)
        EXPECT_EQ(a.port, 0x378);
}

TEST_F(LinkTest, ControlLoadOfStartValue)
{
    // Cleared first, so the check at the end proves that the call stored the value.
    control_latch = 0;
    pexaro_write_control(0x43);
    EXPECT_EQ(dev.writes(), (Bytes{0x80, 0x80, 0x84, 0x82, 0x86, 0x80, 0x84, 0x80, 0x84, 0x80, 0x84,
                                   0x80, 0x84, 0x82, 0x86, 0x82, 0x86, 0x80, 0x80, 0x81, 0x80}));
    EXPECT_EQ(control_latch, 0x43);
}

TEST_F(LinkTest, PageLoadPushesThePageToChainByteTwo)
{
    pexaro_write_page(0xAA);
    // The zero byte shifted in behind the page moves it up by 8 bits, to where the page latch
    // takes it. That makes 18 + 18 + 3 = 39 writes, and the control latch keeps its value.
    EXPECT_EQ(dev.writes(), shift_out(0xAA) + shift_out(0x00) + page_strobe_writes());
    EXPECT_EQ(dev.writes().size(), 39u);
    EXPECT_EQ(control_latch, 0x43);
}

TEST_F(LinkTest, ShiftInReadsBitSevenInvertedMostSignificantFirst)
{
    // A reading with bit 7 low is a 1, and the first reading is the top bit. In the last case 0x5f
    // stands for 1 and 0xdf for 0, so the readings give 10100101, or 0xA5.
    struct Case {
        Bytes status;
        std::uint8_t expect;
    } cases[] = {
        {Bytes(8, 0xFF), 0x00},
        {Bytes(8, 0x7F), 0xFF},
        {Bytes(8, 0x00), 0xFF},
        {{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, 0x81},
        {{0x5f, 0xdf, 0x5f, 0xdf, 0xdf, 0x5f, 0xdf, 0x5f}, 0xA5},
    };
    for (const Case& c : cases) {
        RecordingDevice d;
        d.status_script = c.status;
        attach_device(&d);
        EXPECT_EQ(pexaro_shift_in_byte(), c.expect);
        EXPECT_EQ(d.writes(), shift_in_writes());
        EXPECT_EQ(d.reads(), 8u);
        // Each sample comes before its own clock pulse.
        EXPECT_EQ(d.log[1].kind, 'R');
        EXPECT_EQ(d.log[1].port, 0x379);
    }
}

TEST_F(LinkTest, DebugShiftInReadsTwiceAndTracesEveryReading)
{
    debug_mode = 1;
    // The readings come in pairs: the first of a pair makes the bit, the second is printed. The
    // firsts are 0x00, six times 0xFF and 0x00, so the byte is 0x81; made from the seconds, it
    // would be 0xF0.
    dev.status_script = {0x00, 0x12, 0xFF, 0x34, 0xFF, 0x56, 0xFF, 0x78,
                         0xFF, 0x9a, 0xFF, 0xbc, 0xFF, 0xde, 0x00, 0xf0};
    testing::internal::CaptureStdout();
    std::uint8_t v = pexaro_shift_in_byte();
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(v, 0x81);
    EXPECT_EQ(dev.reads(), 16u);
    EXPECT_EQ(out,
              "Status port returned 12\nStatus port returned 34\nStatus port returned 56\n"
              "Status port returned 78\nStatus port returned 9a\nStatus port returned bc\n"
              "Status port returned de\nStatus port returned f0\npexaro_shift_in_byte() - Read 81\n");
}

TEST_F(LinkTest, DebugTracesOfLatchLoadsInCallOrder)
{
    debug_mode = 1;
    quiet_mode = 1;  // traces ignore quiet mode
    testing::internal::CaptureStdout();
    pexaro_write_control(0x43);
    pexaro_write_page(0xAA);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "pexaro_write_control()  - Set to 43\npexaro_shift_out_byte() - Wrote 43\n"
              "pexaro_write_page()  - Set to aa\npexaro_shift_out_byte() - Wrote aa\n"
              "pexaro_shift_out_byte() - Wrote 00\n");
}

TEST_F(LinkTest, CounterCyclesChangeOneBitAndBack)
{
    counter_reset();
    // 0xC3 is 0x43 with the counter clear, 0x80, raised; the second load lowers it again.
    EXPECT_EQ(dev.writes(), control_load(0xC3) + control_load(0x43));
    dev.clear();
    counter_step();
    // 0x03 is 0x43 with the counter clock, 0x40, low. The counter steps on the rise, so the load
    // that restores 0x43 is the one that moves it.
    EXPECT_EQ(dev.writes(), control_load(0x03) + control_load(0x43));
    EXPECT_EQ(control_latch, 0x43);
}

TEST_F(LinkTest, ReadByteSelectsTheBankForTheWholeShiftIn)
{
    struct Case {
        std::uint16_t bank;
        // A select bit is active low: 0x42 drops bit 0 of 0x43 for bank 0, and 0x41 drops bit 1. A
        // bank number other than 0 counts as bank 1, as 2 and 0xFFFF show.
        std::uint8_t select;
    } cases[] = {{0, 0x42}, {1, 0x41}, {2, 0x41}, {0xFFFF, 0x41}};
    for (const Case& c : cases) {
        dev.clear();
        dev.status_script = {0x5f, 0xdf, 0xdf, 0xdf, 0xdf, 0xdf, 0xdf, 0x5f};
        EXPECT_EQ(cart_read_byte(c.bank), 0x81);
        EXPECT_EQ(dev.writes(), read_byte_writes(c.select, 0x43)) << c.bank;
        EXPECT_EQ(dev.writes().size(), 66u);
        EXPECT_EQ(dev.reads(), 8u);
        EXPECT_EQ(control_latch, 0x43);
    }
}

TEST_F(LinkTest, WriteByteIsComplete)
{
    cart_write_byte(0, 0x5A);
    const Bytes write_strobe{0x80, 0x88, 0x80}, pulse{0x90}, idle{0x80};
    // The two zero bytes push the data byte up to chain byte three before its strobe, 0x08. Data
    // bit 0x10 goes up after that, and the bank is selected and deselected before the closing idle
    // write. The total is 54 + 3 + 21 + 1 + 42 + 1 + 21 = 143 writes.
    Bytes expect = shift_out(0x5A) + shift_out(0x00) + shift_out(0x00) + write_strobe + control_load(0x43) + pulse +
                   control_load(0x42) + control_load(0x43) + idle + control_load(0x47);
    EXPECT_EQ(dev.writes(), expect);
    EXPECT_EQ(dev.writes().size(), 143u);
    EXPECT_EQ(dev.reads(), 0u);
    EXPECT_EQ(control_latch, 0x47);

    // The first call left 0x47 here; the second case starts from 0x43 again.
    control_latch = 0x43;
    dev.clear();
    cart_write_byte(1, 0x00);
    const Bytes w = dev.writes();
    // The bank's select and deselect start after 54 + 3 + 21 + 1 = 79 writes and take two loads of
    // 21, so this slice is the part that depends on the bank.
    EXPECT_EQ(Bytes(w.begin() + 79, w.begin() + 79 + 42), control_load(0x41) + control_load(0x43));
}

TEST_F(LinkTest, ReadPageCostsEightyOneWritesPlusAHundredAndEightPerByte)
{
    for (std::uint16_t count : {0, 1, 5}) {
        dev.clear();
        std::uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        cart_read_page(0, 7, count, buf);
        // The fixed part is 18 + 18 + 3 for the page and 42 for the counter reset, 81 writes, and
        // it is done for a count of 0 too. A byte costs 66 for its read and 42 for the step: 108.
        Bytes expect = shift_out(7) + shift_out(0) + page_strobe_writes() + control_load(0xC3) + control_load(0x43);
        for (int i = 0; i < count; ++i)
            expect = expect + read_byte_writes(0x42, 0x43) + control_load(0x03) + control_load(0x43);
        EXPECT_EQ(dev.writes(), expect);
        EXPECT_EQ(dev.writes().size(), 81u + 108u * count);
        EXPECT_EQ(dev.reads(), 8u * count);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(buf[i], 0x00);  // status 0xff: every bit reads 0
        // buf starts as 1, 2, 3 and so on, so buf[count] still holds count + 1 if the read stopped
        // in time; for a count of 5, buf[5] is 6.
        EXPECT_EQ(buf[count], count + 1) << "nothing written past count";
    }
}

TEST_F(LinkTest, DebugReadPageOfOneBytePrintsTwentyFiveLines)
{
    debug_mode = 1;
    std::uint8_t b;
    testing::internal::CaptureStdout();
    cart_read_page(0, 7, 1, &b);
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    std::string expect =
        "pexaro_write_page()  - Set to 07\npexaro_shift_out_byte() - Wrote 07\npexaro_shift_out_byte() - Wrote 00\n"
        "pexaro_write_control()  - Set to c3\npexaro_shift_out_byte() - Wrote c3\n"
        "pexaro_write_control()  - Set to 43\npexaro_shift_out_byte() - Wrote 43\n"
        "pexaro_write_control()  - Set to 42\npexaro_shift_out_byte() - Wrote 42\n";
    for (int i = 0; i < 8; ++i)
        expect += "Status port returned ff\n";
    expect +=
        "pexaro_shift_in_byte() - Read 00\n"
        "pexaro_write_control()  - Set to 43\npexaro_shift_out_byte() - Wrote 43\n"
        "cart_read_byte() - Returning 00\n"
        "pexaro_write_control()  - Set to 03\npexaro_shift_out_byte() - Wrote 03\n"
        "pexaro_write_control()  - Set to 43\npexaro_shift_out_byte() - Wrote 43\n";
    EXPECT_EQ(out, expect);
    // Nine lines up to the bank's selection, eight status readings, and eight lines from the
    // finished byte to the counter step.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 25);
}

// The fast cycle's byte, access by access (R: a status read). Bank 0 shifts
// the control values 0x42 and 0x02 in behind the byte; bank 1, 0x41 and 0x01.
// Each bit of the byte is sampled after the clock fell behind its edge.
constexpr int R = -1;
// The clock's fall and the next data bit share one write. Behind the 0x02 left by the byte before,
// the bits 00010 make 0x42, so five are enough for the first load; 0000010 then makes 0x02 again.
// The 12 clocks take 24 writes, the strobes 3 + 4 and the samples 8: 39 accesses.
const std::vector<int> fast_byte_bank0 = {
    0x84, 0x80, 0x84, 0x80, 0xA0, 0xA0, 0x80, R,                      // 2 bits, the read strobe
    0x84, 0x82, R, 0x86, 0x80, R, 0x84, 0x80, R, 0x81, 0x80,          // 3 bits: chain byte 1 is 0x42
    0x84, 0x80, R, 0x84, 0x80, R, 0x84, 0x80, R, 0x84, 0x80, R,      // 7 bits: 0x02
    0x84, 0x82, 0x86, 0x80, 0x84, 0x80, 0x81, 0x80};
// Behind 0x01, the six bits 000001 make 0x41. The second load needs all eight bits: after seven,
// the 1 at the end of 0x41 would stand at bit 7 and raise the counter clear. With 14 clocks the
// byte takes 43 accesses.
const std::vector<int> fast_byte_bank1 = {
    0x84, 0x80, 0x84, 0x80, 0xA0, 0xA0, 0x80, R,                      // 2 bits, the read strobe
    0x84, 0x80, R, 0x84, 0x80, R, 0x84, 0x82, R, 0x86, 0x80, R, 0x81, 0x80,  // 4 bits: 0x41
    0x84, 0x80, R, 0x84, 0x80, R, 0x84, 0x80, R, 0x84, 0x80, 0x84, 0x80,    // 8 bits: 0x01
    0x84, 0x80, 0x84, 0x82, 0x86, 0x80, 0x81, 0x80};

// Widened to int so that writes compare with lists that also hold R, which is -1 and so differs
// from every byte value.
std::vector<int> accesses(const Bytes& writes)
{
    return std::vector<int>(writes.begin(), writes.end());
}

// The device's log in the same form: each write's value, R for a read.
std::vector<int> logged(const RecordingDevice& dev)
{
    std::vector<int> got;
    for (const Access& a : dev.log)
        got.push_back(a.kind == 'R' ? R : a.value);
    return got;
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(LinkTest, FastCyclePageAccessByAccess)
{
    struct Case {
        std::uint16_t bank;
        std::uint8_t select_low;  // the bank selected, the counter clock low
        const std::vector<int>& byte;
        std::size_t per_byte;
    } cases[] = {{0, 0x02, fast_byte_bank0, 39}, {1, 0x01, fast_byte_bank1, 43}, {2, 0x01, fast_byte_bank1, 43}};
    for (const Case& c : cases) {
        for (std::uint16_t count : {0, 1, 3}) {
            dev.clear();
            fast_cycle_page(c.bank, 9, count);
            // The load after the reset does three things at once: it ends the clear, selects the
            // bank and lowers the counter clock, so the first byte starts in the state that later
            // bytes are left in.
            std::vector<int> expect =
                accesses(shift_out(9) + shift_out(0) + page_strobe_writes() + control_load(0xC3) + control_load(c.select_low));
            for (int i = 0; i < count; ++i)
                expect = expect + c.byte;
            // The closing load restores 0x43, with both banks deselected, and is made even for a
            // count of 0.
            expect = expect + accesses(control_load(0x43));
            EXPECT_EQ(logged(dev), expect) << c.bank << " " << count;
            EXPECT_EQ(c.byte.size(), c.per_byte);
            EXPECT_EQ(dev.reads(), 8u * count);
            EXPECT_EQ(control_latch, 0x43);
        }
    }
}

// Both banks at once, for one counter value: bank 0's byte, the load of 0x01
// (bank 1 selected, clock low), bank 1's byte, the load of 0x42 (bank 0
// selected, clock high: the counter steps). Bank 1's last three bits are
// sampled at the start of the next counter value, or after the last one.
const std::vector<int> fast_pair_tail = {
    0xA0, 0xA0, 0x80, R,                                                          // bank 0's strobe
    0x84, 0x80, R, 0x84, 0x80, R, 0x84, 0x80, R, 0x84, 0x82, R, 0x86, 0x80, R, 0x81, 0x80,  // 0x01
    0x84, 0x80, R, 0x84, 0x80, R, 0xA0, 0xA0, 0x80, R,                           // bank 1's strobe
    0x84, 0x80, R, 0x84, 0x82, R, 0x86, 0x80, R, 0x84, 0x80, R, 0x81, 0x80};    // 0x42
// Before the first counter value no byte is waiting in the chain, so the same three clocks go out
// without samples. They are the first three of the eight bits of 0x01.
const std::vector<int> fast_pair_head_first = {0x84, 0x80, 0x84, 0x80, 0x84, 0x80};
const std::vector<int> fast_pair_head_next = {0x84, 0x80, R, 0x84, 0x80, R, 0x84, 0x80, R};

TEST_F(LinkTest, FastPairPageAccessByAccess)
{
    for (std::uint16_t count : {0, 1, 3}) {
        dev.clear();
        fast_cycle_pair_page(200, count);
        // Unlike the single-bank page, the pair starts with bank 0 selected and the counter clock
        // high, which is also how the 0x42 at the end of a round leaves it.
        std::vector<int> expect =
            accesses(shift_out(200) + shift_out(0) + page_strobe_writes() + control_load(0xC3) + control_load(0x42));
        for (int i = 0; i < count; ++i)
            expect = expect + (i ? fast_pair_head_next : fast_pair_head_first) + fast_pair_tail;
        // The last byte of bank 1 still has three bits to come, so one more head fetches them;
        // with a count of 0 there is no such byte.
        if (count)
            expect = expect + fast_pair_head_next;
        expect = expect + accesses(control_load(0x43));
        EXPECT_EQ(logged(dev), expect) << count;
        EXPECT_EQ(dev.reads(), 16u * count);
        EXPECT_EQ(control_latch, 0x43);
    }
    // Two bytes in 54 accesses, 27 a byte, against 39 and 43 when the banks are read one at a
    // time.
    EXPECT_EQ(fast_pair_head_next.size() + fast_pair_tail.size(), 54u);
}

TEST(PrinterPort, RefusesNumbersOutsideOneToFourWithoutLookingAtTheTable)
{
    RecordingDevice dev;
    attach_device(&dev);
    for (std::int16_t n : {0, 5, 17, -48}) {
        reset_link();
        EXPECT_EQ(init_printer_port(n), 0) << n;
        EXPECT_EQ(data_port, 0);
    }
    EXPECT_TRUE(dev.log.empty());
    // The table is indexed by the printer number itself, and a 0 entry means that there is no
    // port. The refusal must come before a register is touched, so the log stays empty.
    dev.table[4] = 0;
    EXPECT_EQ(init_printer_port(4), 0) << "no such port in the table";
    EXPECT_TRUE(dev.log.empty());
    // dev is local and this test has no fixture, so it is detached by hand before it goes out of
    // scope.
    attach_device(nullptr);
}

TEST(PrinterPort, DebugLinesGiveFourLowerCaseDigits)
{
    RecordingDevice dev;
    attach_device(&dev);
    reset_settings();
    reset_link();
    debug_mode = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(init_printer_port(3), 1);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nPrinter port initialised OK: LPT3\nData    I/O 0x03bc\nStatus  I/O 0x03bd\nControl I/O 0x03be\n\n"
              "pexaro_write_control()  - Set to 43\npexaro_shift_out_byte() - Wrote 43\n");
    // Setting up the port ends with one control load, and it goes to the port found for LPT3, not
    // to 0x378.
    EXPECT_EQ(dev.writes(), control_load(0x43));
    EXPECT_EQ(dev.log[0].port, 0x3bc);
    // Puts debug mode back so that later tests print no traces. The checks above are EXPECTs,
    // which do not leave the test early and skip this.
    reset_settings();
    attach_device(nullptr);
}

}  // namespace
