// The emulated box driven write by write: the chain, the latches, the
// counter, the cartridge behind them, the protocol checks and the faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/box.h"
#include "sim/traces.h"
#include "tests/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The port of a box whose set-up names no other. The status register sits one address above the
// data register.
constexpr std::uint16_t data = 0x378, status = 0x379;

// A host that sends the link's exact sequences, built here from the bits of
// the data register so that the box is tested on its own.
struct Host {
    // Held by reference, so the box must outlive its host.
    Box& box;
    // A copy of the last control byte loaded, since the port gives no way to read the latch back.
    // The counter and bank methods change single bits of it. Tests that read pages load 0x43
    // first: both banks off, counter clock high, clear low, and bits 3 to 5 settled at 0.
    std::uint8_t control = 0xff;

    void w(std::uint8_t v) { box.write(data, v); }
    // Sends v with its top bit first, in 18 writes. Each bit is put on the data line with the
    // clock low and kept there as the clock rises, because the box reports data that changes in
    // the same write as a rising clock. For 0xa1 the first bit is a 1, sent as 0x82, then 0x86.
    void shift_out(std::uint8_t v)
    {
        w(0x80);
        for (int bit = 7; bit >= 0; --bit) {
            const std::uint8_t d = v >> bit & 1 ? 0x02 : 0x00;
            w(0x80 | d);
            w(0x84 | d);
        }
        w(0x80);
    }
    // Collects the chain's top byte, highest bit first. The last stage already shows on status bit
    // 7 before any clock, so each bit is read first and shifted afterwards. The line is inverted:
    // a clear bit 7 means a 1. Zeros enter at the bottom, and the other three bytes move up by
    // one.
    std::uint8_t shift_in()
    {
        std::uint8_t r = 0;
        w(0x80);
        for (int i = 0; i < 8; ++i) {
            if (!(box.read(status) & 0x80))
                r |= std::uint8_t(0x80 >> i);
            w(0x84);
            w(0x80);
        }
        return r;
    }
    // The control latch takes chain byte 1, the byte shifted last, so the strobe can follow at
    // once. The strobe has to rise from 0x80 and fall back to 0x80, with clock and data low.
    void load_control(std::uint8_t v)
    {
        shift_out(v);
        w(0x80), w(0x81), w(0x80);
        control = v;
    }
    // The page latch takes chain byte 2, so a zero byte is sent after the page to push it up one
    // place: 0x37 leaves 0x3700 in the chain's low half.
    void load_page(std::uint8_t p)
    {
        shift_out(p);
        shift_out(0x00);
        w(0x80), w(0xc0), w(0x80);
    }
    // Bit 7 high holds the counter at 0, and the second load lets it go. Bit 6 keeps its level
    // across both loads, so the release itself gives no step.
    void counter_reset() { load_control(control | 0x80), load_control(control & 0x7f); }
    // Bit 6 goes low, then high, and the counter moves on the rise. From 0x43 this loads 0x03,
    // then 0x43.
    void counter_step() { load_control(control & 0xbf), load_control(control | 0x40); }
    std::uint8_t read_byte(int bank)
    {
        // The bank select bits are active low: clearing bit 0 of 0x43 gives 0x42 for bank 0, and
        // clearing bit 1 gives 0x41 for bank 1.
        const std::uint8_t m = bank ? 0x02 : 0x01;
        load_control(control & ~m);
        // The box wants at least four writes between the control load and the read strobe, and the
        // strobe held for exactly two. The 0x80 that ends load_control is not among the four.
        w(0x80), w(0x80), w(0x80), w(0x80);
        w(0xa0), w(0xa0), w(0x80);
        const std::uint8_t b = shift_in();
        // The bank is released only after shift_in, because loading the control latch shifts eight
        // bits through the chain and would push the byte just read out of its top.
        load_control(control | m);
        return b;
    }
    // Reads count bytes from counter 0 and steps after each one, the last included, so the counter
    // ends at count. A count above the page size is allowed and shows how the bank mirrors.
    Bytes read_page(int bank, std::uint8_t page, int count)
    {
        load_page(page);
        counter_reset();
        Bytes out;
        for (int i = 0; i < count; ++i) {
            out.push_back(read_byte(bank));
            counter_step();
        }
        return out;
    }
    // The chain has 32 stages, so three zero bytes must follow v to bring it to the top, where
    // shift_in picks it up. Whatever the chain held before is pushed out on the way.
    std::uint8_t loopback(std::uint8_t v)
    {
        shift_out(v);
        shift_out(0), shift_out(0), shift_out(0);
        return shift_in();
    }
};

// Set-up for a box that counts violations and keeps the message, so that a test can inspect them.
// A box built without it ends the process at a violation.
BoxSetup recording(Faults f = Faults())
{
    BoxSetup s;
    s.exit_on_violation = 0;
    s.faults = f;
    return s;
}

// Leaving a bank's bytes empty makes that bank absent. The check is an EXPECT because an ASSERT
// cannot be used in a function that returns a value.
Cartridge cartridge(Bytes rom0, Bytes rom1 = {})
{
    Cartridge c;
    EXPECT_TRUE(make_cartridge(c, std::move(rom0), std::move(rom1)));
    return c;
}

// A bank is 256 pages whatever its size, so the page size follows from the length: 131072 bytes
// give 512 a page, and page 3 is bytes 1536 to 2047.
Bytes page_of(const Bytes& rom, int page)
{
    const std::size_t ps = rom.size() / 256;
    return Bytes(rom.begin() + long(page * ps), rom.begin() + long((page + 1) * ps));
}

// Builds the fault from its option text. If the text is refused, the parser's own message shows in
// the test failure.
Faults fault(const char* text)
{
    Faults f;
    char err[256];
    EXPECT_TRUE(parse_fault(text, f, err, sizeof err)) << err;
    return f;
}

TEST(BoxChain, MovesOnRisingClockEdgesOnlyAndTakesSerialData)
{
    Box box(Cartridge(), recording());
    EXPECT_EQ(box.chain(), 0u);
    // The last stage holds 0, which reads inverted as bit 7 set: 0x80 with the other lines' 0x5f.
    EXPECT_EQ(box.read(status), 0xdf);
    // Each row builds on the chain left by the one before. A rising clock doubles the chain and
    // adds the data bit, so 4 with data high becomes 9. Going from 0x84 to 0x82 changes data as
    // the clock falls, which the box accepts.
    const struct {
        std::uint8_t write;
        std::uint32_t chain;
    } steps[] = {
        {0x80, 0}, {0x82, 0},  // data alone moves nothing
        {0x86, 1},             // rising edge takes the 1
        {0x86, 1}, {0x82, 1},  // clock held and falling: nothing
        {0x80, 1}, {0x84, 2},  // rising edge with data low
        {0x80, 2}, {0x84, 4}, {0x82, 4}, {0x86, 9},
    };
    for (const auto& s : steps) {
        box.write(data, s.write);
        EXPECT_EQ(box.chain(), s.chain) << "after " << std::hex << int(s.write);
    }
    EXPECT_EQ(box.violations(), 0);
}

TEST(BoxChain, StatusShowsTheLastStageInvertedAndLoopsBack)
{
    Box box(Cartridge(), recording());
    Host host{box};
    host.shift_out(0x80);
    host.shift_out(0), host.shift_out(0), host.shift_out(0);
    EXPECT_EQ(box.chain(), 0x80000000u);
    EXPECT_EQ(box.read(status), 0x5f);  // a 1 in the last stage
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(host.loopback(std::uint8_t(v)), v);
    EXPECT_EQ(box.violations(), 0);
}

TEST(BoxLatches, EachStrobeTakesItsChainByteAndKeepsItWhileTheChainShifts)
{
    Box box(Cartridge(), recording());
    Host host{box};
    // Three different bytes, so that a latch wired to the wrong chain byte would show: control
    // takes byte 1, page byte 2 and the write latch byte 3.
    host.shift_out(0xa1), host.shift_out(0xb2), host.shift_out(0xc3);
    EXPECT_EQ(box.chain(), 0x00a1b2c3u);  // the byte shifted last is chain byte 1
    host.w(0x81), host.w(0x80);
    EXPECT_EQ(box.control(), 0xc3);
    EXPECT_EQ(box.page(), 0);
    EXPECT_EQ(box.write_latch(), 0);
    host.w(0xc0), host.w(0x80);
    EXPECT_EQ(box.page(), 0xb2);
    host.w(0x88), host.w(0x80);
    EXPECT_EQ(box.write_latch(), 0xa1);
    // The chain becomes 0xa1b2c35a, so each latch's source byte now differs from what the latch
    // holds.
    host.shift_out(0x5a);
    EXPECT_EQ(box.control(), 0xc3);
    EXPECT_EQ(box.page(), 0xb2);
    EXPECT_EQ(box.write_latch(), 0xa1);
    host.load_page(0x37);
    EXPECT_EQ(box.page(), 0x37);
    EXPECT_EQ(box.violations(), 0);
}

TEST(BoxCounter, ClearHoldsAtZeroAndTheClockStepsOnItsRisingEdge)
{
    Box box(Cartridge(), recording());
    Host host{box};
    // A step needs bit 6 to rise while bit 7 is low. Loading 0x43 twice steps once, and the rise
    // from 0x83 to 0xc3 does nothing. Dropping bit 7 with bit 6 already high gives no step either;
    // the next 0x03, 0x43 pair does.
    const struct {
        std::uint8_t control;
        std::uint32_t counter;
    } loads[] = {
        {0x43, 0}, {0x03, 0}, {0x43, 1}, {0x43, 1}, {0x03, 1}, {0x43, 2},
        {0xc3, 0}, {0x83, 0}, {0xc3, 0},  // held at 0 while bit 7 is high
        {0x43, 0}, {0x03, 0}, {0x43, 1},
    };
    for (const auto& l : loads) {
        host.load_control(l.control);
        EXPECT_EQ(box.counter(), l.counter) << "after control " << std::hex << int(l.control);
    }
}

// A page read on past its page size: every bank size mirrors at its own.
TEST(BoxCartridge, ReadsEachBankAtPageAndCounterAndMirrorsPastThePageSize)
{
    for (std::size_t ps : {256u, 512u, 1024u, 2048u, 4096u}) {
        // The banks get different seeds, and bank 1 keeps 256-byte pages, so data from the wrong
        // bank or mirroring at the other bank's size would not match.
        const Bytes rom0 = random_rom(ps, 7), rom1 = random_rom(256, 8);
        Box box(cartridge(rom0, rom1), recording());
        Host host{box};
        host.load_control(0x43);
        // 4352 bytes run past the largest page size, 4096, so that one wraps as well.
        const Bytes got = host.read_page(0, 200, 4096 + 256);
        const Bytes page = page_of(rom0, 200);
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], page[i % ps]) << "page size " << ps << " byte " << i;
        EXPECT_EQ(host.read_page(1, 3, 256), page_of(rom1, 3));
        EXPECT_EQ(box.violations(), 0) << box.violation();
    }
}

TEST(BoxCartridge, AnAbsentBankReadsFF)
{
    Box box(cartridge({}, random_rom(256, 3)), recording());
    Host host{box};
    host.load_control(0x43);
    // 300 bytes go beyond a 256-byte page, so the absent bank has no offset that mirrors the other
    // bank's data.
    EXPECT_EQ(host.read_page(0, 9, 300), Bytes(300, 0xff));
    Box empty(Cartridge(), recording());
    Host h2{empty};
    h2.load_control(0x43);
    EXPECT_EQ(h2.read_page(1, 0, 4), Bytes(4, 0xff));
}

TEST(BoxCartridge, ReadStrobeLoadsChainByteFourOnly)
{
    Bytes rom = random_rom(256, 5);
    // Page 4, offset 0 of a bank with 256-byte pages gets a known value to look for in the chain.
    rom[4 * 256 + 0] = 0x3c;
    Box box(cartridge(rom), recording());
    Host host{box};
    host.load_page(4);
    // Bit 7 high and then low puts the counter at 0. The next load, 0x42, selects bank 0 for the
    // strobe.
    host.load_control(0xc3), host.load_control(0x43);
    host.load_control(0x42);
    const std::uint32_t before = box.chain();
    host.w(0x80), host.w(0x80), host.w(0x80), host.w(0x80);
    host.w(0xa0), host.w(0xa0), host.w(0x80);
    // The three lower bytes must be as they were; only the top byte is replaced by the cartridge's
    // data.
    EXPECT_EQ(box.chain(), (before & 0x00ffffffu) | 0x3c000000u);
    EXPECT_EQ(host.shift_in(), 0x3c);
    EXPECT_EQ(box.violations(), 0);
}

TEST(BoxCartridge, SizesAndTheDemoCartridge)
{
    Cartridge c;
    // The accepted sizes double from 64 KiB to 1 MiB, which is 256 to 4096 bytes a page. The
    // refused ones below are too small, one byte over, a multiple of 64 KiB that is no power of
    // two, and too large.
    for (std::size_t n : {65536u, 131072u, 262144u, 524288u, 1048576u})
        EXPECT_TRUE(make_cartridge(c, Bytes(n), Bytes(n))) << n;
    for (std::size_t n : {256u, 32768u, 65537u, 65536u * 3, 2097152u})
        EXPECT_FALSE(make_cartridge(c, Bytes(n))) << n;
    const Cartridge demo = demo_cartridge();
    EXPECT_EQ(demo.rom[0].size(), 262144u);
    EXPECT_TRUE(demo.rom[1].empty());
    // Two calls must build the same bytes, and neighbouring pages must differ, or a read of the
    // wrong page could go unnoticed.
    EXPECT_EQ(demo.rom[0], demo_cartridge().rom[0]);
    EXPECT_NE(page_of(demo.rom[0], 0), page_of(demo.rom[0], 1));
}

// The host's read cycle, with one thing in it done wrong.
struct ViolationCase {
    // Also the last part of the gtest name, so it must be unique and made of letters and digits.
    const char* name;
    std::uint8_t control;     // loaded before the cycle
    int idle;                 // writes of 0x80 between the control load and the strobe
    int held;                 // writes of 0xA0
    const char* message;      // what the violation says; "" for none
};

class BoxReadCycle : public ::testing::TestWithParam<ViolationCase> {};

TEST_P(BoxReadCycle, IsCaughtAtItsAccess)
{
    const ViolationCase& c = GetParam();
    Box box(demo_cartridge(), recording());
    Host host{box};
    host.load_control(c.control);
    for (int i = 0; i < c.idle; ++i)
        host.w(0x80);
    // The number the first 0xA0 write will get, as accesses() counts those already made. A strobe
    // held for one write falls at the next access, which is strobe + 1.
    const unsigned long strobe = box.accesses() + 1;
    for (int i = 0; i < c.held; ++i)
        host.w(0xa0);
    host.w(0x80);
    host.shift_in();
    if (!*c.message) {
        EXPECT_EQ(box.violations(), 0) << box.violation();
        return;
    }
    // The held count is told when the strobe falls, the rest when it rises.
    const unsigned long at = std::string(c.message).find("held") == 0 ? strobe + c.held : strobe;
    EXPECT_EQ(box.violations(), 1);
    EXPECT_EQ(std::string(box.violation()),
              "pexaro-sim: protocol violation at port access " + std::to_string(at) + ": read strobe " + c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Protocol, BoxReadCycle,
    ::testing::Values(ViolationCase{"Sound", 0x42, 4, 2, ""}, ViolationCase{"Bank1", 0x41, 4, 2, ""},
                      ViolationCase{"LongWait", 0x42, 9, 2, ""},
                      ViolationCase{"NoBank", 0x43, 4, 2, "with no bank selected (control latch 43)"},
                      ViolationCase{"BothBanks", 0x40, 4, 2, "with both banks selected (control latch 40)"},
                      ViolationCase{"ThreeIdle", 0x42, 3, 2, "3 writes after the control load (must be at least 4)"},
                      ViolationCase{"NoIdle", 0x42, 0, 2, "0 writes after the control load (must be at least 4)"},
                      ViolationCase{"HeldOnce", 0x42, 4, 1, "held for 1 write (must be 2)"},
                      ViolationCase{"HeldThrice", 0x42, 4, 3, "held for 3 writes (must be 2)"}),
    [](const ::testing::TestParamInfo<ViolationCase>& i) { return std::string(i.param.name); });

// The margins of the link's sequences, each broken once after a sound load
// of 0x42 (bank 0 selected): caught at the write that breaks it.
TEST(BoxViolation, EachMarginIsCaughtAtTheWriteThatBreaksIt)
{
    // In each row the last write is the one that breaks the rule. Going from 0x81 to 0xc0 both
    // drops the control strobe and raises the page strobe, yet it counts once, under the page
    // strobe.
    const struct {
        Bytes writes;
        std::size_t at;  // 1 for the first of the writes
        const char* message;
    } cases[] = {
        {{0x80, 0x86}, 2, "shift clock rose with serial data changed in the same write (set it one write before)"},
        {{0x82, 0x86, 0x82, 0x84}, 4,
         "shift clock rose with serial data changed in the same write (set it one write before)"},
        {{0x84, 0x81}, 2, "control strobe raised from 84 (must be from 80)"},
        {{0x82, 0x81}, 2, "control strobe raised from 82 (must be from 80)"},
        {{0x80, 0x81, 0x84}, 3, "control strobe dropped to 84 (must be to 80)"},
        {{0x80, 0x81, 0xc0}, 3, "page strobe raised from 81 (must be from 80)"},
        {{0x84, 0xc0}, 2, "page strobe raised from 84 (must be from 80)"},
        {{0x80, 0x88, 0x82}, 3, "write-data strobe dropped to 82 (must be to 80)"},
        {{0x80, 0x80, 0x80, 0x80, 0xa0, 0xa0, 0x84}, 7, "read strobe dropped to 84 (must be to 80)"},
        {{0x80, 0x80, 0x80, 0x84, 0xa0}, 5, "read strobe raised from 84 (must be from 80)"},
    };
    for (const auto& c : cases) {
        Box box(demo_cartridge(), recording());
        Host host{box};
        host.load_control(0x42);
        ASSERT_EQ(box.violations(), 0) << box.violation();
        // Loading the control latch takes 21 writes, 18 to shift and 3 to strobe, so a break at
        // the second write is reported at access 23.
        const unsigned long before = box.accesses();
        for (std::uint8_t v : c.writes)
            host.w(v);
        EXPECT_EQ(box.violations(), 1) << c.message;
        EXPECT_EQ(std::string(box.violation()), "pexaro-sim: protocol violation at port access " +
                                                    std::to_string(before + c.at) + ": " + c.message);
    }
}

TEST(BoxViolation, ControlBitsThreeToFiveKeepTheFirstLoad)
{
    // Against 0x43 these values set bit 3, bit 5 and bit 4 in turn.
    for (std::uint8_t v : {0x4b, 0x63, 0x53}) {
        Box box(demo_cartridge(), recording());
        Host host{box};
        host.load_control(0x43);
        host.load_control(0x47);  // the write-cycle bit is the host's to change
        ASSERT_EQ(box.violations(), 0) << box.violation();
        host.load_control(v);
        char want[120];
        // The change is seen when the strobe rises, the last write but one of load_control, hence
        // accesses() - 1. The message gives the latch's previous value, 47, not the first one
        // loaded.
        std::snprintf(want, sizeof want,
                      "pexaro-sim: protocol violation at port access %lu: control latch bits 3 to 5 changed (%02x "
                      "after 47)",
                      box.accesses() - 1, v);
        EXPECT_STREQ(box.violation(), want);
    }
}

TEST(BoxViolation, EveryValueOutsideTheNineIsCaught)
{
    const Bytes good = {0x80, 0x81, 0x82, 0x84, 0x86, 0x88, 0x90, 0xa0, 0xc0};
    for (int v = 0; v < 256; ++v) {
        Box box(Cartridge(), recording());
        // Starting from 0x80 means that a single strobe, clock or data line rises from the state
        // the protocol asks for, and that the value under test is access 2.
        box.write(data, 0x80);
        box.write(data, std::uint8_t(v));
        const bool ok = std::find(good.begin(), good.end(), v) != good.end();
        // A strobe with no bank selected, serial data raised with the clock:
        // caught for those instead.
        if (v == 0xa0 || v == 0x86)
            continue;
        ASSERT_EQ(box.violations(), ok ? 0 : 1) << v;
        if (ok)
            continue;
        char want[120];
        // A clear bit 7 has its own message, which comes before the list of values: 0x04 is told
        // as bit 7 clear, 0x83 as none of the nine.
        std::snprintf(want, sizeof want,
                      v & 0x80 ? "pexaro-sim: protocol violation at port access 2: write of %02x, which is none of "
                                 "80 81 82 84 86 88 90 a0 c0"
                               : "pexaro-sim: protocol violation at port access 2: write of %02x with bit 7 clear",
                      v);
        EXPECT_STREQ(box.violation(), want);
    }
}

TEST(BoxViolation, EndsTheRunWithStatus3AfterFlushingThePortLog)
{
    TempDir dir;
    const std::string log = dir.file("ports.log");
    // The statement runs in a child process, which the default set-up ends with status 3. The log
    // therefore goes through a file that the parent can read afterwards.
    EXPECT_EXIT(
        {
            Box box{Cartridge()};
            Traces traces;
            traces.log.open(log.c_str());
            connect_traces(box, traces);
            box.write(data, 0x80);
            box.read(status);
            box.write(data, 0x04);
        },
        ::testing::ExitedWithCode(3),
        "pexaro-sim: protocol violation at port access 3: write of 04 with bit 7 clear");
    const std::vector<std::uint8_t> bytes = read_file(log);
    // The offending write is the log's last line, so it has to be logged and flushed before the
    // process ends.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "W 0378 80\nR 0379 df\nW 0378 04\n");
}

TEST(BoxPorts, TheTableAndTheBoxOnItsPort)
{
    for (int lpt = 1; lpt <= 3; ++lpt) {
        BoxSetup s = recording();
        s.lpt = lpt;
        Box box(Cartridge(), s);
        // Indexed by port number; 0 is the answer for numbers that name no port.
        const std::uint16_t base[] = {0, 0x378, 0x278, 0x3bc, 0, 0};
        for (int n = 0; n <= 5; ++n)
            EXPECT_EQ(box.lpt_base(n), base[n]) << n;
        for (int n = 1; n <= 3; ++n) {
            // Shift a 1 to the far end on every port: only the box's own moves.
            for (int i = 0; i < 32; ++i) {
                box.write(base[n], 0x82);
                box.write(base[n], 0x86);
            }
            // The 32 rising edges fill the chain with 1s, so the box's port reads 0x5f. A port
            // with nothing on it reads 0x7f.
            EXPECT_EQ(box.read(std::uint16_t(base[n] + 1)), n == lpt ? 0x5f : 0x7f) << lpt << " " << n;
        }
        EXPECT_EQ(box.violations(), 0);
    }
}

TEST(BoxPorts, NoBoxReads7FAndTakesNoWrite)
{
    BoxSetup s = recording();
    s.attached = 0;
    Box box(Cartridge(), s);
    Host host{box};
    EXPECT_EQ(box.read(status), 0x7f);
    host.w(0x00);  // not even a violation: nothing is there to see it
    EXPECT_EQ(host.loopback(0x00), 0xff);  // bit 7 of 0x7f reads as 1 bits
    EXPECT_EQ(box.read(status), 0x7f);
    EXPECT_EQ(box.violations(), 0);
    EXPECT_EQ(box.chain(), 0u);
}

TEST(BoxFaults, LoopbackDropSpoilsOnlyItsByteComingDownTheChain)
{
    // The bank is filled with 0x80, the value the fault drops, so the reads at the end bring the
    // same byte into the chain by the other way, the read strobe.
    Bytes rom(65536, 0x80);
    Box box(cartridge(rom), recording(fault("loopback-drop=128")));
    Host host{box};
    for (int v = 0; v < 256; ++v) {
        if (v == 128)
            EXPECT_NE(host.loopback(std::uint8_t(v)), v);
        else
            ASSERT_EQ(host.loopback(std::uint8_t(v)), v);
    }
    // The same value loaded by the read strobe comes through whole.
    host.load_control(0x43);
    EXPECT_EQ(host.read_page(0, 0, 4), Bytes(4, 0x80));
}

TEST(BoxFaults, FlipInvertsSampledBitsAtItsRateAndRepeatsWithTheSeed)
{
    // Nothing is written, so an undisturbed read gives 0xdf each time and any other value marks a
    // flipped sample. The result is one character a read, which lets whole runs be compared.
    auto flipped_bits = [](const char* rate, std::uint64_t seed) {
        Faults f = fault(rate);
        f.seed = seed;
        Box box(Cartridge(), recording(f));
        std::string s;
        for (int i = 0; i < 2000; ++i)
            s += box.read(status) == 0xdf ? '.' : 'x';
        return s;
    };
    EXPECT_EQ(flipped_bits("flip=0", 1), std::string(2000, '.'));
    EXPECT_EQ(flipped_bits("flip=1", 1), std::string(2000, 'x'));
    const std::string a = flipped_bits("flip=0.25", 1);
    const long n = std::count(a.begin(), a.end(), 'x');
    // A rate of 0.25 over 2000 reads gives about 500 flips, with a standard deviation near 19, so
    // the limits lie about five deviations out.
    EXPECT_GT(n, 400);
    EXPECT_LT(n, 600);
    EXPECT_EQ(a, flipped_bits("flip=0.25", 1));
    EXPECT_NE(a, flipped_bits("flip=0.25", 2));
}

TEST(BoxFaults, PullEmptiesBothBanksAfterNReads)
{
    const Bytes rom0 = random_rom(256, 1), rom1 = random_rom(256, 2);
    Box box(cartridge(rom0, rom1), recording(fault("pull=300")));
    Host host{box};
    host.load_control(0x43);
    EXPECT_EQ(host.read_page(0, 1, 256), page_of(rom0, 1));
    Bytes got = host.read_page(1, 1, 256);
    const Bytes want = page_of(rom1, 1);
    // Reads of both banks count together: 256 from bank 0 leave 44 of the 300 for bank 1, and the
    // remaining 212 bytes read 0xff.
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 44), Bytes(want.begin(), want.begin() + 44));
    EXPECT_EQ(Bytes(got.begin() + 44, got.end()), Bytes(212, 0xff));
    EXPECT_EQ(host.read_page(0, 1, 8), Bytes(8, 0xff));
}

TEST(BoxFaults, FlakyPageChangesOneByteOfEachReadOfThatPage)
{
    const Bytes rom = random_rom(1024, 4);
    Box box(cartridge(rom), recording(fault("flaky=7")));
    Host host{box};
    host.load_control(0x43);
    std::vector<std::size_t> offsets;
    for (int r = 0; r < 4; ++r) {
        const Bytes got = host.read_page(0, 7, 1024), want = page_of(rom, 7);
        std::vector<std::size_t> diff;
        for (std::size_t i = 0; i < got.size(); ++i)
            if (got[i] != want[i])
                diff.push_back(i);
        ASSERT_EQ(diff.size(), 1u) << "read " << r;
        // The spoiled byte lies in the first 256 even though the page has 1024, so a read of the
        // smallest page size meets it too.
        EXPECT_LT(diff[0], 256u);
        offsets.push_back(diff[0]);
        EXPECT_EQ(host.read_page(0, 6, 1024), page_of(rom, 6));
    }
    // The offset may repeat by chance between reads, so the test fails only if all four are the
    // same.
    EXPECT_FALSE(offsets[0] == offsets[1] && offsets[1] == offsets[2] && offsets[2] == offsets[3]);
}

TEST(BoxFaults, DriftingByteReadsAnotherValueEachTime)
{
    const Bytes rom = random_rom(256, 5);
    Box box(cartridge(rom), recording(fault("drift=3:0x10")));
    Host host{box};
    host.load_control(0x43);
    for (int r = 0; r < 4; ++r) {
        Bytes want = page_of(rom, 3);
        // The first read gives the true byte, and later ones give it XORed with 1, 2 and 3.
        // Reading page 4 in between does not advance the drift.
        want[0x10] = std::uint8_t(want[0x10] ^ r);
        EXPECT_EQ(host.read_page(0, 3, 256), want) << "read " << r;
        EXPECT_EQ(host.read_page(0, 4, 256), page_of(rom, 4));
    }
}

TEST(BoxFaults, StuckDataLineOnTheRomOnly)
{
    const Bytes rom = random_rom(512, 9);
    for (const char* f : {"data-bit=3:1", "data-bit=0:0", "data-bit=7:1"}) {
        Box box(cartridge(rom), recording(fault(f)));
        Host host{box};
        host.load_control(0x43);
        // Taken from the fault text itself: "data-bit=" is nine characters, so the bit is at index
        // 9 and the level at 11, after the colon. This works for one-digit bits only.
        const int bit = f[9] - '0', level = f[11] - '0';
        const Bytes got = host.read_page(0, 2, 512), want = page_of(rom, 2);
        for (std::size_t i = 0; i < got.size(); ++i) {
            const std::uint8_t m = std::uint8_t(1 << bit);
            ASSERT_EQ(got[i], level ? want[i] | m : want[i] & ~m) << f << " " << i;
        }
        EXPECT_EQ(host.read_page(1, 2, 8), Bytes(8, 0xff));  // absent bank
        EXPECT_EQ(host.loopback(0x00), 0x00);                // the chain still works
    }
}

TEST(BoxFaults, StuckAddressLineCountsCounterBitsThenPageBits)
{
    const Bytes rom = random_rom(512, 10);  // 9 counter bits, then the page
    const struct {
        const char* fault;
        int page;  // the page whose counter offset 5 is read
        std::size_t from;
    } cases[] = {
        {"address-bit=0:1", 3, 3 * 512 + 5},   // counter bit 0 high: 5 stays 5
        {"address-bit=1:1", 3, 3 * 512 + 7},   // 5 reads as 7
        {"address-bit=2:0", 3, 3 * 512 + 1},   // 5 reads as 1
        {"address-bit=9:1", 2, 3 * 512 + 5},   // page bit 0: page 2 reads as 3
        {"address-bit=16:0", 0x83, 3 * 512 + 5},  // page bit 7
        {"address-bit=19:1", 3, 3 * 512 + 5},  // above a 128 KiB bank's lines: no effect
    };
    for (const auto& c : cases) {
        Box box(cartridge(rom), recording(fault(c.fault)));
        Host host{box};
        host.load_control(0x43);
        EXPECT_EQ(host.read_page(0, std::uint8_t(c.page), 6)[5], rom[c.from]) << c.fault;
    }
}

}  // namespace
