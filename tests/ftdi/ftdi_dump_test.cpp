// The unmodified pexaro-dump through the USB adapter port, with the stand-in
// for libftdi loaded in place of the real library: the images pexaro-sim
// reads, a page a round trip, the pace, and each failure's message, status
// and file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_support.h"

namespace {


class FtdiDump : public ::testing::Test {
protected:
    TempDir dir;
    Account account;

    Env banks;                        // the stand-in's cartridge
    std::vector<std::string> sim_banks;  // the same for pexaro-sim

    void cartridge(std::size_t page0, std::size_t page1)
    {
        banks.clear();
        sim_banks.clear();
        const std::size_t page[2] = {page0, page1};
        for (int b = 0; b < 2; ++b) {
            if (!page[b])
                continue;
            const std::string rom = dir.file("bank" + std::to_string(b) + ".rom");
            write_file(rom, random_rom(page[b], 21 + b));
            banks.emplace_back("PEXARO_STAND_IN_BANK" + std::to_string(b), rom);
            sim_banks.insert(sim_banks.end(), {"--bank" + std::to_string(b), rom});
        }
    }

    // pexaro-dump with the stand-in under it, set by the scenario.
    RunResult dump(const std::vector<std::string>& args, const std::string& scenario = "")
    {
        Env env = {{"LD_PRELOAD", PEXARO_FTDI_STAND_IN_PATH},
                   {"PEXARO_FTDI_STAND_IN_LOG", dir.file("account")},
                   {"PEXARO_FTDI_STAND_IN", scenario}};
        env.insert(env.end(), banks.begin(), banks.end());
        std::remove(dir.file("account").c_str());
        RunResult r = run_with_env(PEXARO_DUMP_PATH, args, env, dir.path());
        account = ::read_account(dir.file("account"));
        return r;
    }

    // The same cartridge read by pexaro-sim's READ.
    std::vector<std::uint8_t> sim_image()
    {
        std::vector<std::string> args = sim_banks;
        args.insert(args.end(), {"--", "-q", "-n", "read", "sim.lnx", "GAME", "MAKER"});
        RunResult r = run_sim(args, "", dir.path());
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        return read_file(dir.file("sim.lnx"));
    }

    void expect_clean_run()
    {
        EXPECT_EQ(account["violations"], 0);
        EXPECT_EQ(account["undriven"], 0);
        EXPECT_EQ(account["not_mpsse"], 0);
        EXPECT_EQ(account["min_gap_ns"], 1000);  // the default pace
    }
};

TEST_F(FtdiDump, ReadsEveryBankSizeAsPexaroSimDoes)
{
    struct Case {
        std::size_t page0, page1;
    };
    for (const Case& c : {Case{256, 0}, Case{512, 512}, Case{1024, 256}, Case{2048, 256}}) {
        SCOPED_TRACE(std::to_string(c.page0) + "+" + std::to_string(c.page1));
        cartridge(c.page0, c.page1);
        RunResult r = dump({"-q", "-p", "ftdi", "--name", "GAME", "--maker", "MAKER", "game.lnx"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        expect_clean_run();
        EXPECT_EQ(read_file(dir.file("game.lnx")), sim_image());
    }
}

// A pass more reads every page once more: one round trip a page, whose
// readings are the page's eight a byte, for each cycle. The fast cycle reads
// a page of both banks at once, banks of one page size.
TEST_F(FtdiDump, EachPageOfAPassIsOneRoundTrip)
{
    cartridge(256, 256);
    const long reads = 8 * 256 * (256 + 256);
    for (const char* cycle : {"--exact", ""}) {
        SCOPED_TRACE(cycle);
        const long pages = *cycle ? 2 * 256 : 256;
        auto passes = [&](const char* n) {
            std::vector<std::string> args = {"-q", "-p", "ftdi", "--passes", n, "game.lnx"};
            if (*cycle)
                args.push_back(cycle);
            return dump(args).status;
        };
        ASSERT_EQ(passes("2"), 0);
        expect_clean_run();
        std::map<std::string, long> two = account;
        ASSERT_EQ(passes("3"), 0);
        expect_clean_run();
        EXPECT_EQ(account["round_trips"] - two["round_trips"], pages);
        EXPECT_EQ(account["page_buffers"] - two["page_buffers"], pages);
        EXPECT_EQ(account["box_reads"] - two["box_reads"], reads);
    }
}

// Each way the adapter fails: its message, status 3, and the image already
// there left as it was, with nothing beside it.
TEST_F(FtdiDump, EachFailureSaysWhatToDoAndLeavesTheImage)
{
    cartridge(256, 0);
    const std::vector<std::uint8_t> earlier = random_bytes(100, 5);
    struct Case {
        const char* scenario;
        const char* port;
        const char* message;
    };
    const Case cases[] = {
        {"absent", "ftdi",
         "No USB adapter found: looked for an FT232H (0403:6014) or FT2232H (0403:6010) - plug it in; lsusb lists "
         "what is there"},
        {"permission", "ftdi",
         "No permission to use the USB adapter 0403:6014 - install the udev rule (udev/60-pexaro-ftdi.rules, "
         "installed by make install) in /etc/udev/rules.d, load it (sudo udevadm control --reload-rules && sudo "
         "udevadm trigger) and plug the adapter in again"},
        {"held", "ftdi:interface=B",
         "The USB adapter 0403:6014 interface B is held by another driver: the kernel's serial driver ftdi_sio, "
         "which could not be detached (unload it: sudo rmmod ftdi_sio), or another program using the adapter"},
        {"unplug-page=300", "ftdi",
         "The USB adapter stopped answering (usb bulk write failed) - check its cable and plug it in again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        write_file(dir.file("game.lnx"), earlier);
        RunResult r = dump({"-q", "-p", c.port, "game.lnx"}, c.scenario);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("pexaro-dump: ") + c.message + "\n");
        EXPECT_EQ(read_file(dir.file("game.lnx")), earlier);
        EXPECT_TRUE(read_file(dir.file("game.lnx.part")).empty());
    }
}

// Unpaced, a box that keeps up only with 1 us an access loses writes, and
// the run's own checks say so (here its loopback self-test, the first);
// at the default pace it reads right.
TEST_F(FtdiDump, TheRunTellsWhetherTheBoxKeepsUp)
{
    cartridge(256, 0);
    RunResult r = dump({"-q", "-p", "ftdi:rate=max", "game.lnx"}, "slow=1000");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("loopback self-test"), std::string::npos) << r.err;
    EXPECT_GT(account["lost"], 0);
    r = dump({"-q", "-p", "ftdi", "game.lnx"}, "slow=1000");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(account["lost"], 0);
}

// The stand-in must serve every libftdi call the program makes, or the real
// library would be reached with the stand-in's state.
TEST_F(FtdiDump, TheStandInServesEveryLibftdiCallOfTheProgram)
{
    RunResult used = run_program("/usr/bin/nm", {"-D", "--undefined-only", PEXARO_DUMP_PATH});
    RunResult served = run_program("/usr/bin/nm", {"-D", "--defined-only", PEXARO_FTDI_STAND_IN_PATH});
    ASSERT_EQ(used.status, 0) << used.err;
    ASSERT_EQ(served.status, 0) << served.err;
    std::istringstream lines(used.out);
    std::string line;
    int calls = 0;
    while (std::getline(lines, line)) {
        const std::size_t at = line.find("ftdi_");
        if (at == std::string::npos)
            continue;
        const std::string name = line.substr(at, line.find('@', at) - at);
        EXPECT_NE(served.out.find(" " + name + "\n"), std::string::npos) << name;
        ++calls;
    }
    EXPECT_GT(calls, 5);
}

}  // namespace
