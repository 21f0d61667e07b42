// The USB adapter port against the stand-in for libftdi, linked in place of
// the real library: page programs run whole give the readings a printer port
// gives, in one round trip each and never faster than the pace; the settings;
// and each way the adapter can be missing, refused or lost.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "link/cart_cycles.h"
#include "link/printer_port.h"
#include "link/shift_link.h"
#include "platform/device.h"
#include "platform/ftdi_port.h"
#include "sim/box.h"
#include "tests/test_support.h"

namespace {

using Program = std::vector<PortOp>;

// Takes down what the link asks of the port as a program: the faithful
// cycles never let a write depend on a reading.
class Capture final : public PortDevice {
public:
    Program ops;
    void write(std::uint16_t, std::uint8_t value) override { ops.push_back({value, 0}); }
    std::uint8_t read(std::uint16_t) override
    {
        ops.push_back({0, 1});
        return 0xff;
    }
    std::uint16_t lpt_base(int n) override { return n == 1 ? ftdi_nominal_base : 0; }
};

// The start-up latch load, then a page of each bank through the faithful
// cycle: one program each.
std::vector<Program> page_programs(std::uint16_t count)
{
    Capture capture;
    attach_device(&capture);
    reset_link();
    std::vector<Program> programs;
    init_printer_port(1);
    programs.push_back(capture.ops);
    std::uint8_t page[2048];
    for (int bank = 0; bank < 2; ++bank) {
        capture.ops.clear();
        cart_read_page(std::uint16_t(bank), std::uint8_t(7 + bank), count, page);
        programs.push_back(capture.ops);
    }
    attach_device(nullptr);
    reset_link();
    return programs;
}

std::size_t read_slots(const Program& p)
{
    std::size_t n = 0;
    for (const PortOp& op : p)
        n += op.read;
    return n;
}

class FtdiPort : public ::testing::Test {
protected:
    TempDir dir;
    std::map<std::string, long> account;
    std::vector<std::uint8_t> rom0 = random_rom(512, 11), rom1 = random_rom(256, 12);

    void SetUp() override
    {
        write_file(dir.file("bank0.rom"), rom0);
        write_file(dir.file("bank1.rom"), rom1);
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
    void read_account()
    {
        account.clear();
        std::ifstream in(dir.file("account"));
        std::string key;
        long value = 0;
        while (in >> key >> value)
            account[key] = value;
    }

    // The programs run on a box at a printer port, access by access.
    std::vector<std::vector<std::uint8_t>> on_printer_port(const std::vector<Program>& programs)
    {
        Cartridge cart;
        EXPECT_TRUE(make_cartridge(cart, rom0, rom1));
        BoxSetup setup;
        setup.exit_on_violation = 0;
        Box box(cart, setup);
        std::vector<std::vector<std::uint8_t>> readings;
        for (const Program& p : programs) {
            readings.emplace_back(read_slots(p));
            box.run(0x378, 0x379, p.data(), p.size(), readings.back().data());
        }
        EXPECT_EQ(box.violations(), 0) << box.violation();
        return readings;
    }

    // The same through the adapter; the port closed after it.
    std::vector<std::vector<std::uint8_t>> on_adapter(const char* settings, const std::vector<Program>& programs)
    {
        std::unique_ptr<PortDevice> port = open_ftdi_port(settings);
        EXPECT_TRUE(port);
        std::vector<std::vector<std::uint8_t>> readings;
        for (const Program& p : programs) {
            readings.emplace_back(read_slots(p));
            if (port) {
                EXPECT_EQ(port->run(ftdi_nominal_base, ftdi_nominal_base + 1, p.data(), p.size(),
                                    readings.back().data()),
                          1);
            }
        }
        port.reset();
        read_account();
        return readings;
    }
};

TEST_F(FtdiPort, PageProgramsReadAsOnAPrinterPortInOneRoundTripEach)
{
    const std::vector<Program> programs = page_programs(256);
    EXPECT_EQ(on_adapter("", programs), on_printer_port(programs));
    EXPECT_EQ(account["violations"], 0);
    EXPECT_EQ(account["opens"], 1);
    // Set-up: the MPSSE check and the clock; then one buffer a program.
    EXPECT_EQ(account["round_trips"], 2 + long(programs.size()));
    EXPECT_EQ(account["box_buffers"], long(programs.size()));
    EXPECT_EQ(account["answer_reads"], 1 + 2);  // the check's answer, each page's readings
    EXPECT_EQ(account["not_mpsse"], 0);
    EXPECT_EQ(account["undriven"], 0);
    EXPECT_EQ(account["bad_commands"], 1);  // the MPSSE check's own
    long accesses = 0;
    for (const Program& p : programs)
        accesses += long(p.size());
    EXPECT_EQ(account["box_writes"] + account["box_reads"], accesses);
}

// The pace clock keeps every access a TCK period after the one before, in
// the model of a chip that spends no time on its commands.
TEST_F(FtdiPort, AccessesNeverComeCloserThanThePace)
{
    const std::vector<Program> programs = page_programs(16);
    // The clock runs at 30 MHz over a whole divisor: a rate between two of
    // its steps gets the slower one (4 MHz: 30 MHz / 8, 267 ns).
    struct Case {
        const char* settings;
        long gap_ns;
    };
    for (const Case& c : {Case{"", 1000}, Case{"rate=4000000", 267}, Case{"rate=3000000", 333},
                          Case{"rate=500", 2000000}, Case{"rate=max", 0}}) {
        SCOPED_TRACE(c.settings);
        EXPECT_EQ(on_adapter(c.settings, programs), on_printer_port(programs));
        EXPECT_EQ(account["min_gap_ns"], c.gap_ns);
        EXPECT_EQ(account["paces"], c.gap_ns ? account["box_writes"] + account["box_reads"] : 0);
    }
}

TEST_F(FtdiPort, SettingsChooseTheAdapter)
{
    const std::vector<Program> programs = page_programs(4);
    struct Case {
        const char* scenario;
        const char* settings;
    };
    for (const Case& c : {Case{"chip=2232h", ""}, Case{"serial=AB12", "serial=AB12"},
                          Case{"", "vid=0x0403,pid=0x6014"}, Case{"chip=2232h", "pid=0x6010,interface=B"}}) {
        SCOPED_TRACE(c.settings);
        adapter(c.scenario);
        EXPECT_EQ(on_adapter(c.settings, programs), on_printer_port(programs));
        EXPECT_EQ(account["opens"], 1);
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
        {"vid=0x0403", 0, "ftdi vid= needs pid= beside it"},
        {"pid=0", 0, "ftdi pid= takes a USB id from 0x0001 to 0xffff, not <0>"},
        {"vid=0x10000,pid=1", 0, "ftdi vid= takes a USB id from 0x0001 to 0xffff, not <0x10000>"},
        {"interface=C", 0, "ftdi interface= takes A or B, not <C>"},
        {"rate=499", 0, "ftdi rate= takes accesses a second from 500 to 30000000, or max, not <499>"},
        {"rate=30000001", 0, "ftdi rate= takes accesses a second from 500 to 30000000, or max, not <30000001>"},
        {"rate=1e6", 0, "ftdi rate= takes accesses a second from 500 to 30000000, or max, not <1e6>"},
        {"serial=", 0, "ftdi serial= takes the adapter's serial number, not <>"},
        {"speed=3", 0, "unknown ftdi setting <speed>: use vid=, pid=, serial=, interface=A|B, rate="},
        {"rate", 0, "ftdi setting <rate> has no value: use vid=, pid=, serial=, interface=A|B, rate="},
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

TEST_F(FtdiPort, EachRefusalSaysWhatToDo)
{
    struct Case {
        const char* scenario;
        const char* settings;
        const char* message;
    };
    const Case cases[] = {
        {"absent", "",
         "No USB adapter found: looked for an FT232H (0403:6014) or FT2232H (0403:6010) - plug it in; lsusb lists "
         "what is there\n"},
        {"", "vid=0x1234,pid=0x5678,serial=Q1",
         "No USB adapter found: looked for 1234:5678 with serial Q1 - plug it in; lsusb lists what is there\n"},
        {"permission", "",
         "No permission to use the USB adapter 0403:6014 - install the udev rule (udev/60-pexaro-ftdi.rules, "
         "installed by make install) in /etc/udev/rules.d, load it (sudo udevadm control --reload-rules && sudo "
         "udevadm trigger) and plug the adapter in again\n"},
        {"held,chip=2232h", "",
         "The USB adapter 0403:6010 interface A is held by another driver: the kernel's serial driver ftdi_sio, "
         "which could not be detached (unload it: sudo rmmod ftdi_sio), or another program using the adapter\n"},
        {"chip=4232h", "pid=0x6011",
         "The USB adapter 0403:6011 is not an FT232H or FT2232H: its MPSSE can't drive the box\n"},
        {"", "rate=fast", "ftdi rate= takes accesses a second from 500 to 30000000, or max, not <fast>\n"},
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
    const std::vector<Program> programs = page_programs(64);
    adapter("unplug=2");
    std::unique_ptr<PortDevice> port = open_ftdi_port("");
    ASSERT_TRUE(port);
    std::vector<std::uint8_t> readings(2048);
    const Program& first = programs[0];
    const Program& page = programs[1];
    ASSERT_EQ(port->run(ftdi_nominal_base, ftdi_nominal_base + 1, first.data(), first.size(), readings.data()), 1);
    EXPECT_EQ(port->failed(), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(port->run(ftdi_nominal_base, ftdi_nominal_base + 1, page.data(), page.size(), readings.data()), 0);
    EXPECT_EQ(port->run(ftdi_nominal_base, ftdi_nominal_base + 1, page.data(), page.size(), readings.data()), 0);
    EXPECT_EQ(port->read(ftdi_nominal_base + 1), 0xff);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\nThe USB adapter stopped answering (usb bulk write failed) - check its cable and plug it in again\n");
    EXPECT_EQ(port->failed(), 1);
    attach_device(port.get());
    EXPECT_EQ(port_failed(), 1);
    attach_device(nullptr);
    port.reset();
    read_account();
    EXPECT_EQ(account["box_buffers"], 2);
    EXPECT_EQ(account["box_writes"] + account["box_reads"], long(first.size() + page.size() / 2));
}

}  // namespace
