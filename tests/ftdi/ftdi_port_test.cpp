// The USB adapter port against the stand-in for libftdi, linked in place of
// the real library: the link's page programs read the cartridge in one round
// trip each, never faster than the pace; the settings; and each way the
// adapter can be missing, refused or lost.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "link/page_program.h"
#include "link/printer_port.h"
#include "platform/device.h"
#include "platform/platform.h"
#include "platform/ftdi_port.h"
#include "tests/test_support.h"

namespace {

struct Page {
    Cycle cycle;
    std::uint16_t bank;
    std::uint8_t page;
    std::uint16_t count;
};

class FtdiPort : public ::testing::Test {
protected:
    TempDir dir;
    Account account;
    std::vector<std::uint8_t> rom[2] = {random_rom(512, 11), random_rom(256, 12)};

    void SetUp() override
    {
        write_file(dir.file("bank0.rom"), rom[0]);
        write_file(dir.file("bank1.rom"), rom[1]);
        setenv("PEXARO_STAND_IN_BANK0", dir.file("bank0.rom").c_str(), 1);
        setenv("PEXARO_STAND_IN_BANK1", dir.file("bank1.rom").c_str(), 1);
        setenv("PEXARO_FTDI_STAND_IN_LOG", dir.file("account").c_str(), 1);
        unsetenv("PEXARO_FTDI_STAND_IN");
    }
    void TearDown() override
    {
        for (const char* v : {"PEXARO_STAND_IN_BANK0", "PEXARO_STAND_IN_BANK1", "PEXARO_FTDI_STAND_IN_LOG",
                              "PEXARO_FTDI_STAND_IN"})
            unsetenv(v);
    }
    void adapter(const char* scenario) { setenv("PEXARO_FTDI_STAND_IN", scenario, 1); }

    // The account the stand-in wrote when the port was closed.
    void read_account() { account = ::read_account(dir.file("account")); }

    std::vector<std::uint8_t> rom_page(const Page& p) const
    {
        const std::vector<std::uint8_t>& r = rom[p.bank];
        const std::size_t size = r.size() / 256, at = p.page * size;
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < p.count; ++i)
            bytes.push_back(r[at + i % size]);
        return bytes;
    }

    // Through the adapter: the start-up latch load, then each page as the
    // link reads it; the port closed after it. Pages not read stay empty.
    std::vector<std::vector<std::uint8_t>> read_pages(const char* settings, const std::vector<Page>& pages)
    {
        std::unique_ptr<PortDevice> port = open_ftdi_port(settings);
        EXPECT_TRUE(port);
        std::vector<std::vector<std::uint8_t>> got;
        if (port) {
            attach_device(port.get());
            reset_link();
            EXPECT_EQ(init_printer_port(1), 1);
            for (const Page& p : pages) {
                std::vector<std::uint8_t> bytes(p.count);
                if (!read_page_program(p.cycle, p.bank, p.page, p.count, bytes.data()))
                    bytes.clear();
                got.push_back(bytes);
            }
            attach_device(nullptr);
            reset_link();
        }
        port.reset();
        read_account();
        return got;
    }
};

TEST_F(FtdiPort, EachPageIsOneRoundTripAndReadsTheRom)
{
    // The start-up's writes wait for the next read, here the close.
    read_pages("", {});
    EXPECT_EQ(account["box_buffers"], 1);
    EXPECT_GT(account["box_writes"], 0);
    const std::vector<Page> pages = {{Cycle::faithful, 0, 7, 512}, {Cycle::faithful, 1, 255, 256},
                                     {Cycle::fast, 0, 0, 512},      {Cycle::fast, 1, 128, 256},
                                     {Cycle::faithful, 0, 3, 4096}};
    std::vector<std::vector<std::uint8_t>> want;
    for (const Page& p : pages)
        want.push_back(rom_page(p));
    EXPECT_EQ(read_pages("", pages), want);
    EXPECT_EQ(account["violations"], 0);
    EXPECT_EQ(account["opens"], 1);
    // The start-up's writes go with the first page.
    EXPECT_EQ(account["box_buffers"], long(pages.size()));
    // Set-up: the MPSSE check and the clock; then one buffer a page.
    EXPECT_EQ(account["round_trips"], 2 + account["box_buffers"]);
    EXPECT_EQ(account["not_mpsse"], 0);
    EXPECT_EQ(account["undriven"], 0);
    EXPECT_EQ(account["bad_commands"], 1);  // the MPSSE check's own
}

// The pace clock keeps every access a TCK period after the one before, in
// the model of a chip that spends no time on its commands.
TEST_F(FtdiPort, AccessesNeverComeCloserThanThePace)
{
    const std::vector<Page> pages = {{Cycle::faithful, 0, 1, 16}, {Cycle::fast, 1, 2, 16}};
    // The clock runs at 30 MHz over a whole divisor: a rate between two of
    // its steps gets the slower one (4 MHz: 30 MHz / 8, 267 ns).
    struct Case {
        const char* settings;
        long gap_ns;
    };
    for (const Case& c : {Case{"", 1000}, Case{"rate=4000000", 267}, Case{"rate=3000000", 333},
                          Case{"rate=500", 2000000}, Case{"rate=max", 0}}) {
        SCOPED_TRACE(c.settings);
        std::vector<std::vector<std::uint8_t>> got = read_pages(c.settings, pages);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[1], rom_page(pages[1]));
        EXPECT_EQ(account["min_gap_ns"], c.gap_ns);
        EXPECT_EQ(account["paces"], c.gap_ns ? account["box_writes"] + account["box_reads"] : 0);
    }
}

// A box that cannot keep up with the chip's own command rate reads wrong
// unpaced, and right at the default pace: the reads tell.
TEST_F(FtdiPort, ThePaceIsWhatASlowBoxNeeds)
{
    const Page page = {Cycle::faithful, 0, 4, 32};
    adapter("slow=900");
    EXPECT_NE(read_pages("rate=max", {page}), std::vector<std::vector<std::uint8_t>>{rom_page(page)});
    EXPECT_GT(account["lost"], 0);
    EXPECT_EQ(read_pages("", {page}), std::vector<std::vector<std::uint8_t>>{rom_page(page)});
    EXPECT_EQ(account["lost"], 0);
}

TEST_F(FtdiPort, SettingsChooseTheAdapter)
{
    const Page page = {Cycle::faithful, 1, 9, 8};
    struct Case {
        const char* scenario;
        const char* settings;
        long interface;
    };
    for (const Case& c : {Case{"chip=2232h", "", 0}, Case{"serial=AB12", "serial=AB12", 0}, Case{"sio", "", 0},
                          Case{"", "vid=0x0403,pid=0x6014", 0}, Case{"chip=2232h", "pid=0x6010,interface=B", 1}}) {
        SCOPED_TRACE(c.settings);
        adapter(c.scenario);
        EXPECT_EQ(read_pages(c.settings, {page}), std::vector<std::vector<std::uint8_t>>{rom_page(page)});
        EXPECT_EQ(account["opens"], 1);
        EXPECT_EQ(account["interface"], c.interface);
    }
}

TEST(FtdiSettings, AreReadOrRefusedWithWhatIsAccepted)
{
    struct Case {
        const char* text;
        int ok;
        const char* err;
    };
    const Case cases[] = {
        {"", 1, ""},
        {"vid=0x1234,pid=0x5678,serial=X9,interface=B,rate=2000000", 1, ""},
        {"pid=0x6010", 1, ""},
        {"rate=max", 1, ""},
        {"vid=0x0403", 0, "ftdi: vid= needs pid= beside it"},
        {"pid=0", 0, "ftdi: pid=0: a USB id is 0x0001 to 0xffff"},
        {"vid=0x10000,pid=1", 0, "ftdi: vid=0x10000: a USB id is 0x0001 to 0xffff"},
        {"interface=C", 0, "ftdi: interface=C: the interface is A or B"},
        {"rate=499", 0, "ftdi: rate=499: the rate is accesses a second, 500 to 30000000, or max"},
        {"rate=30000001", 0, "ftdi: rate=30000001: the rate is accesses a second, 500 to 30000000, or max"},
        {"rate=1e6", 0, "ftdi: rate=1e6: the rate is accesses a second, 500 to 30000000, or max"},
        {"serial=", 0, "ftdi: serial=: the serial is the adapter's serial number, as lsusb -v shows it"},
        {"speed=3", 0, "ftdi: unknown setting 'speed': the settings are vid=, pid=, serial=, interface=A|B and rate="},
        {"rate", 0, "ftdi: 'rate': a setting is KEY=VALUE; the settings are vid=, pid=, serial=, interface=A|B and rate="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FtdiSettings s;
        char err[160] = "";
        EXPECT_EQ(parse_ftdi_settings(c.text, s, err, sizeof err), c.ok);
        EXPECT_STREQ(err, c.err);
    }
    FtdiSettings s;
    char err[160];
    ASSERT_TRUE(parse_ftdi_settings("vid=0x1234,pid=0x5678,serial=X9,interface=B,rate=2000000", s, err, sizeof err));
    EXPECT_EQ(s.vid, 0x1234);
    EXPECT_EQ(s.pid, 0x5678);
    EXPECT_STREQ(s.serial, "X9");
    EXPECT_EQ(s.interface, 1);
    EXPECT_EQ(s.rate, 2000000);
    ASSERT_TRUE(parse_ftdi_settings("pid=0x6010", s, err, sizeof err));
    EXPECT_EQ(s.vid, 0x0403);
    ASSERT_TRUE(parse_ftdi_settings("rate=max", s, err, sizeof err));
    EXPECT_EQ(s.rate, 0);
}

// The refusals pexaro-dump's tests do not show (no adapter, permission and
// ftdi_sio are there, whole).
TEST_F(FtdiPort, EachRefusalSaysWhatToDo)
{
    struct Case {
        const char* scenario;
        const char* settings;
        const char* message;
    };
    const Case cases[] = {
        {"", "vid=0x1234,pid=0x5678,serial=Q1",
         "No USB adapter found: looked for 1234:5678 with serial Q1 - plug it in; lsusb lists what is there\n"},
        {"chip=4232h", "pid=0x6011",
         "The USB adapter 0403:6011 is not an FT232H or FT2232H: its MPSSE can't drive the box\n"},
        {"", "rate=fast", "ftdi: rate=fast: the rate is accesses a second, 500 to 30000000, or max\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        adapter(c.scenario);
        testing::internal::CaptureStderr();
        std::unique_ptr<PortDevice> port = open_ftdi_port(c.settings);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_FALSE(port);
        read_account();
        EXPECT_EQ(account["box_buffers"], 0);
    }
}

// Pulled out in the middle of a page: the run stops there, says so once, and
// the adapter is not touched again.
TEST_F(FtdiPort, AnAdapterPulledOutMidPageStopsAtOnce)
{
    read_pages("", {});
    const long start_up_accesses = account["box_writes"] + account["box_reads"];
    const Page page = {Cycle::faithful, 0, 5, 64};
    adapter("unplug=2");
    testing::internal::CaptureStderr();
    std::vector<std::vector<std::uint8_t>> got = read_pages("", {page, page, page});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\nThe USB adapter stopped answering (usb bulk write failed) - check its cable and plug it in again\n");
    EXPECT_EQ(got, (std::vector<std::vector<std::uint8_t>>{rom_page(page), {}, {}}));
    EXPECT_EQ(account["box_buffers"], 2);
    EXPECT_EQ(account["box_writes"] + account["box_reads"],
              start_up_accesses + long(page_program_accesses(Cycle::faithful, 0, 64) * 3 / 2));
}

// The front's own printer takes the messages, the loss marked as said in
// mid-run; port_failed() asks the device.
std::vector<std::pair<int, std::string>> said;
void say_here(int mid_run, const char* text)
{
    said.emplace_back(mid_run, text);
}

TEST_F(FtdiPort, AFailedPortIsWhatPortFailedSays)
{
    adapter("unplug=1");
    said.clear();
    std::unique_ptr<PortDevice> port = open_ftdi_port("", say_here);
    ASSERT_TRUE(port);
    attach_device(port.get());
    EXPECT_EQ(port_failed(), 0);
    port_write_byte(ftdi_nominal_base, 0x80);
    EXPECT_EQ(port_failed(), 0);  // held for the read
    EXPECT_EQ(port_read_byte(ftdi_nominal_base + 1), 0xff);
    EXPECT_EQ(port_failed(), 1);
    attach_device(nullptr);
    EXPECT_EQ(said, (std::vector<std::pair<int, std::string>>{
                        {1, "The USB adapter stopped answering (usb bulk write failed) - check its cable and plug it "
                            "in again"}}));
}

}  // namespace
