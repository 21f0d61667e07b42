// Bank size analysis on the emulated box, in-process: the outcome, the
// ANALYSE line and how many candidate pages were read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cart/analyse.h"
#include "core/settings.h"
#include "link/page_program.h"
#include "link/printer_port.h"
#include "sim/box.h"
#include "tests/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// The page size of the test banks in bytes; 256 such pages make a ROM of 1 MiB.
constexpr std::size_t sample = 4096;

// Counts the page latch loads on the way to the box: one per page read.
class PageCounter : public PortDevice {
public:
    explicit PageCounter(Box& box) : box_(box) {}
    int pages = 0;
    void write(std::uint16_t port, std::uint8_t value) override
    {
        // Counted before the box sees the write, and whichever port it goes to.
        if (value == 0xC0)
            ++pages;
        box_.write(port, value);
    }
    std::uint8_t read(std::uint16_t port) override { return box_.read(port); }
    std::uint16_t lpt_base(int n) override { return box_.lpt_base(n); }

private:
    Box& box_;
};

// A bank of 4096-byte pages: each candidate page's sample is exactly the
// bytes set here, since the counter never passes the page size.
struct Bank {
    // Pages a case does not touch stay zero, so they are uniform without being blank; several
    // cases rely on this for page 0.
    Bytes rom = Bytes(sample * 256, 0x00);
    void fill(int page, std::uint8_t v) { std::fill_n(rom.begin() + page * sample, sample, v); }
    // A page whose bytes repeat every span bytes and at no shorter span.
    void periodic(int page, std::size_t span, std::uint32_t seed)
    {
        Bytes r = random_bytes(span, seed);
        for (std::size_t i = 0; i < sample; ++i)
            rom[page * sample + i] = r[i % span];
    }
    void random(int page, std::size_t from, std::uint32_t seed)
    {
        // Bytes before from keep what they had, so a page can be uniform in its first half and
        // random in the rest.
        Bytes r = random_bytes(sample, seed);
        std::copy(r.begin() + from, r.end(), rom.begin() + page * sample + from);
    }
};

struct Outcome {
    std::uint16_t size;
    int bad;
    int pages;
    std::string out;
};

// reader: the pages read through it instead of by analyse_bank itself.
Outcome analyse(const Bytes& rom0, const Bytes& rom1 = {}, std::uint16_t bank = 0, PageReader reader = nullptr)
{
    Cartridge cart;
    EXPECT_EQ(make_cartridge(cart, rom0, rom1), 1);
    BoxSetup setup;
    // Violations are counted and checked at the end, so that one fails the test instead of ending
    // the whole test process.
    setup.exit_on_violation = 0;
    Box box(cart, setup);
    PageCounter counter(box);
    attach_device(&counter);
    reset_link();
    int debug = debug_mode;
    debug_mode = 0;  // the start-up lines are no part of the analysis
    init_printer_port(1);
    debug_mode = debug;
    // Page loads made while the port was set up are no part of the analysis, so the count starts
    // here.
    counter.pages = 0;
    Outcome o;
    testing::internal::CaptureStdout();
    o.size = reader ? analyse_bank(bank, reader, &o.bad) : analyse_bank(bank, &o.bad);
    // Text still in stdio's buffer has to reach the captured stream before it is read back.
    std::fflush(stdout);
    o.out = testing::internal::GetCapturedStdout();
    o.pages = counter.pages;
    EXPECT_EQ(box.violations(), 0) << box.violation();
    // The counter and the box are locals, so the device must be detached before they go out of
    // scope.
    attach_device(nullptr);
    return o;
}

class Analysis : public ::testing::Test {
protected:
    // The tests set quiet_mode and debug_mode, which are global, so the settings are reset on both
    // sides of each test.
    void SetUp() override { reset_settings(); }
    void TearDown() override { reset_settings(); }
};

TEST_F(Analysis, OutcomesInTheirOrder)
{
    struct Case {
        const char* what;
        Bank bank;
        std::uint16_t size;
        int bad, pages;
        const char* completion;
    };
    std::vector<Case> cases;
    // Each case gets a zeroed bank of its own, and build changes only the pages that matter to it.
    auto add = [&](const char* what, std::uint16_t size, int bad, int pages, const char* completion, auto build) {
        Case c{what, Bank(), size, bad, pages, completion};
        build(c.bank);
        cases.push_back(c);
    };
    // Page 1 alone would give 256, so a size of 0 after one page shows that it was never reached.
    add("blank page 0 ends it, whatever follows", 0, 0, 1, "N/A\n", [](Bank& b) {
        b.fill(0, 0xff);
        b.periodic(1, 256, 1);
    });
    // The zero page decides nothing and page 1 is read next; 512 bytes times 256 pages is the 128K
    // printed.
    add("zero page, then a 512-byte mirror", 512, 0, 2, "128K\n", [](Bank& b) { b.periodic(1, 512, 2); });
    // The fills run from 1 to 57 in steps of 7, so none is the blank value 0xff. Page 9 would give
    // a size, and the count of nine shows that the search stops before it.
    add("nine uniform pages", 0, 0, 9, "N/A\n", [](Bank& b) {
        for (int p = 0; p < 9; ++p)
            b.fill(p, std::uint8_t(p * 7 + 1));
        b.periodic(9, 256, 3);
    });
    add("a uniform page, then a blank one", 0, 0, 2, "N/A\n", [](Bank& b) { b.fill(1, 0xff); });
    // The second half of page 0 is random, yet page 1 is expected to decide the size: 2048 equal
    // bytes are enough to pass a page over.
    add("uniform first half only is still uniform", 256, 0, 2, "64K\n", [](Bank& b) {
        b.fill(0, 0x11);
        b.random(0, 2048, 4);
        b.periodic(1, 256, 5);
    });
    // Bytes that repeat every 256 also repeat every 512, 1024 and 2048, so the smallest span has
    // to win.
    add("256 repeats are not taken for more", 256, 0, 1, "64K\n", [](Bank& b) { b.periodic(0, 256, 6); });
    add("1024 span", 1024, 0, 1, "256K\n", [](Bank& b) { b.periodic(0, 1024, 7); });
    add("2048 span", 2048, 0, 1, "512K\n", [](Bank& b) { b.periodic(0, 2048, 8); });
    // Unlike a uniform page, a page with no repeat ends the search, although page 1 would have
    // given 256.
    add("no span: bad, and no further page", 0, 1, 1, "Bad cartridge\n", [](Bank& b) {
        b.random(0, 0, 9);
        b.periodic(1, 256, 10);
    });
    // The same outcomes when the pages come as faithful page programs.
    for (PageReader reader : {PageReader(nullptr), read_page_faithful}) {
        for (const Case& c : cases) {
            // With the null reader analyse_bank reads the pages itself, so both ways are held to
            // the same sizes, page counts and text.
            Outcome o = analyse(c.bank.rom, {}, 0, reader);
            EXPECT_EQ(o.size, c.size) << c.what;
            EXPECT_EQ(o.bad, c.bad) << c.what;
            EXPECT_EQ(o.pages, c.pages) << c.what;
            EXPECT_EQ(o.out, std::string("ANALYSE  : BANK0 ") + c.completion) << c.what;
        }
    }
}

TEST_F(Analysis, AbsentBankAndBankOne)
{
    // Bank 0 is absent here, so the size can only come from bank 1, and the line must name that
    // bank.
    Outcome o = analyse({}, random_rom(512, 1), 1);
    EXPECT_EQ(o.size, 512);
    EXPECT_EQ(o.out, "ANALYSE  : BANK1 128K\n");
    // An absent bank reads 0xFF, so its first page is blank and ends the analysis after one page.
    o = analyse({}, {}, 0);
    EXPECT_EQ(o.size, 0);
    EXPECT_EQ(o.pages, 1);
    EXPECT_EQ(o.out, "ANALYSE  : BANK0 N/A\n");
}

TEST_F(Analysis, QuietPrintsNothingAndDebugTracesBeforeTheCompletion)
{
    quiet_mode = 1;
    Outcome o = analyse(random_rom(256, 3));
    EXPECT_EQ(o.size, 256);
    EXPECT_EQ(o.out, "");

    quiet_mode = 0;
    debug_mode = 1;
    o = analyse(random_rom(256, 3));
    // The trace between is long, so only its two ends are compared. Since analyse silences the
    // start-up lines, the output must begin with the analysis itself; the tail shows the
    // completion, 256 times 256 or 64K, coming after the last trace line.
    const std::string head = "ANALYSE  : BANK0 pexaro_write_page()  - Set to 00\n";
    EXPECT_EQ(o.out.substr(0, head.size()), head);
    const std::string tail = "pexaro_shift_out_byte() - Wrote 43\n64K\n";
    EXPECT_EQ(o.out.substr(o.out.size() - tail.size()), tail);
}

}  // namespace
