// build/pexaro on the ppdev platform, unmodified, with a stand-in for the
// kernel loaded under it: its transcripts and images against pexaro-sim's on
// the same cartridge, its access to the port, and each failure's message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_support.h"

namespace {


class StandIn : public ::testing::Test {
protected:
    TempDir dir;
    Account account;

    // build/pexaro with these arguments, the stand-in under it set by env.
    RunResult pexaro(const std::vector<std::string>& args, const Env& env = {})
    {
        return under_stand_in(PEXARO_PATH, args, env);
    }

    RunResult under_stand_in(const char* program, const std::vector<std::string>& args, const Env& env)
    {
        Env all = {{"LD_PRELOAD", PEXARO_STAND_IN_PATH}, {"PEXARO_STAND_IN_LOG", dir.file("account")}};
        all.insert(all.end(), env.begin(), env.end());
        RunResult r = run_with_env(program, args, all, dir.path());
        account = read_account(dir.file("account"));
        return r;
    }

    RunResult sim(std::vector<std::string> sim_options, const std::vector<std::string>& args)
    {
        sim_options.push_back("--");
        sim_options.insert(sim_options.end(), args.begin(), args.end());
        return run_sim(sim_options, "", dir.path());
    }

    // The port was claimed as the kernel wants it, used only while claimed,
    // and released and closed before the end.
    void expect_clean_claim()
    {
        EXPECT_EQ(account["opens"], 1);
        EXPECT_EQ(account["excl"], 1);
        EXPECT_EQ(account["excl_late"], 0);
        EXPECT_EQ(account["claims"], 1);
        EXPECT_EQ(account["forward"], 1);
        EXPECT_EQ(account["reverse"], 0);
        EXPECT_EQ(account["unclaimed"], 0);
        EXPECT_EQ(account["other"], 0);
        EXPECT_EQ(account["releases"], 1);
        EXPECT_EQ(account["dropped_at_close"], 0);
        EXPECT_EQ(account["closes"], 1);
        EXPECT_EQ(account["open_at_exit"], 0);
        EXPECT_EQ(account["claimed_at_exit"], 0);
        EXPECT_EQ(account["box_faults"], 0);
    }
};

// Every register access reaches the box once, in call order: the stand-in's
// port log equals pexaro-sim's, access for access. Direct I/O was tried and
// refused, so these were all ioctls.
TEST_F(StandIn, LoopbackIsPexaroSimsAccessForAccess)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"test", "loopback"}, {"-d", "test", "loopback"}}) {
        RunResult real = pexaro(args, {{"PEXARO_STAND_IN_PORT_LOG", dir.file("real.log")}});
        RunResult emulated = sim({"--port-log", dir.file("sim.log")}, args);
        EXPECT_EQ(real.out, emulated.out) << args[0];
        EXPECT_EQ(real.status, emulated.status) << args[0];
        EXPECT_EQ(real.err, "");
        std::vector<std::uint8_t> log = read_file(dir.file("real.log"));
        EXPECT_EQ(log, read_file(dir.file("sim.log"))) << args[0];
        EXPECT_EQ(long(log.size()) / 10, account["writes"] + account["reads"]);
        EXPECT_EQ(account["ioperm"], 1);
        expect_clean_claim();
    }
}

// A 64 KiB cartridge read, verified, and verified again from pexaro-sim's
// image: the same console and the same image, byte for byte.
TEST_F(StandIn, ReadAndVerifyAreSimsByteForByte)
{
    write_file(dir.file("bank0.rom"), random_rom(256, 7));
    const Env cart = {{"PEXARO_STAND_IN_BANK0", dir.file("bank0.rom")}};
    const std::vector<std::string> sim_cart = {"--bank0", dir.file("bank0.rom")};

    RunResult real = pexaro({"read", "real.lnx", "stand in", "pexaro"}, cart);
    RunResult emulated = sim(sim_cart, {"read", "sim.lnx", "stand in", "pexaro"});
    ASSERT_EQ(real.status, 1);
    EXPECT_EQ(real.status, emulated.status);
    EXPECT_EQ(real.out, emulated.out);
    EXPECT_EQ(real.err, "");
    std::vector<std::uint8_t> image = read_file(dir.file("real.lnx"));
    EXPECT_EQ(image.size(), 65600u);
    EXPECT_EQ(image, read_file(dir.file("sim.lnx")));
    expect_clean_claim();

    real = pexaro({"verify", "sim.lnx"}, cart);
    emulated = sim(sim_cart, {"verify", "sim.lnx"});
    EXPECT_EQ(real.status, 1);
    EXPECT_EQ(real.status, emulated.status);
    EXPECT_EQ(real.out, emulated.out);
    expect_clean_claim();
}

// LPTn is parport(n-1), at the base address the kernel gives, with the box on
// parport0 and nothing on the others.
TEST_F(StandIn, OtherPortsAreOtherParports)
{
    const Env ports = {{"PEXARO_STAND_IN_PORTS", "888,632"}};
    RunResult real = pexaro({"-d", "-p2", "test", "loopback"}, ports);
    RunResult emulated = sim({}, {"-d", "-p2", "test", "loopback"});
    EXPECT_EQ(real.out, emulated.out);
    EXPECT_EQ(real.status, emulated.status);
    EXPECT_NE(real.out.find("Data    I/O 0x0278\n"), std::string::npos);
    expect_clean_claim();

    real = pexaro({"-d", "test", "loopback"}, {{"PEXARO_STAND_IN_PORTS", "53248"}});
    EXPECT_EQ(real.out.rfind("\nPrinter port initialised OK: LPT1\nData    I/O 0xd000\n"
                             "Status  I/O 0xd001\nControl I/O 0xd002\n\n",
                             0),
              0u);
}

const char couldnt[] = "ERROR    : Couldn't initialise printer port LPT";

struct Failure {
    const char* name;
    Env env;
    std::vector<std::string> args;
    std::string out;
    long closes;  // the device was opened and closed again
};

class PortFailure : public StandIn, public ::testing::WithParamInterface<Failure> {};

TEST_P(PortFailure, SaysWhatToDo)
{
    const Failure& f = GetParam();
    RunResult r = pexaro(f.args, f.env);
    EXPECT_EQ(r.out, f.out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(account["opens"], f.closes);
    EXPECT_EQ(account["closes"], f.closes);
    EXPECT_EQ(account["claimed_at_exit"], 0);
    EXPECT_EQ(account["open_at_exit"], 0);
    EXPECT_EQ(account["writes"] + account["reads"], 0);

    // Quiet mode keeps it quiet; the status still tells.
    std::vector<std::string> quiet = {"-q"};
    quiet.insert(quiet.end(), f.args.begin(), f.args.end());
    r = pexaro(quiet, f.env);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ppdev, PortFailure,
    ::testing::Values(
        Failure{"NoPpdev", {{"PEXARO_STAND_IN_FAIL", "missing"}}, {"test", "loopback"},
                "ERROR    : No /dev/parport0 - load the ppdev module (sudo modprobe ppdev)\n" +
                    std::string(couldnt) + "1\n",
                0},
        Failure{"NoSuchPort", {}, {"-p3", "test", "loopback"},
                "ERROR    : The kernel has no printer port parport2 - check the port's driver (sudo "
                "modprobe parport_pc); a USB printer adapter (/dev/usb/lp0) has no registers and "
                "can't be used\n" + std::string(couldnt) + "3\n",
                0},
        Failure{"PermissionDenied", {{"PEXARO_STAND_IN_FAIL", "denied"}}, {"test", "loopback"},
                "ERROR    : No permission to use /dev/parport0 - join the lp group (sudo usermod "
                "-aG lp $USER) and log in again\n" + std::string(couldnt) + "1\n",
                0},
        Failure{"ClaimBusy", {{"PEXARO_STAND_IN_FAIL", "busy"}}, {"test", "loopback"},
                "ERROR    : /dev/parport0 is in use - by the printer driver lp (unload it: sudo "
                "rmmod lp), or by another pexaro or another program that has it open (end that "
                "first)\n" + std::string(couldnt) + "1\n",
                1},
        Failure{"ClaimNoDevice", {{"PEXARO_STAND_IN_FAIL", "enxio"}}, {"read", "x.lnx", "n", "m"},
                "ERROR    : /dev/parport0 is in use - by the printer driver lp (unload it: sudo "
                "rmmod lp), or by another pexaro or another program that has it open (end that "
                "first)\n" + std::string(couldnt) + "1\n",
                1},
        Failure{"NoRegisters", {{"PEXARO_STAND_IN_PORTS", "0"}}, {"test", "loopback"},
                "ERROR    : /dev/parport0 has no I/O registers - use a port on the board or a "
                "PCI/PCIe card\n" + std::string(couldnt) + "1\n",
                0}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

// The card goes in the middle of a READ: said once with the kernel's reason,
// no ioctl after it, the claim gone with the device closed, status 0.
TEST_F(StandIn, PortLostInMidRunIsSaidOnceAndEndsTheRun)
{
    write_file(dir.file("bank0.rom"), random_rom(256, 7));
    RunResult r = pexaro({"-n", "read", "x.lnx", "n", "m"},
                         {{"PEXARO_STAND_IN_BANK0", dir.file("bank0.rom")},
                          {"PEXARO_STAND_IN_FAIL", "io:3000000"}});
    const std::string lost =
        "\nERROR    : Printer port /dev/parport0 stopped answering (No such device) - check the card "
        "and its driver\n";
    std::size_t at = r.out.find(lost);
    ASSERT_NE(at, std::string::npos) << r.out.substr(0, 2000);
    EXPECT_EQ(r.out.find(lost, at + 1), std::string::npos);
    // The read stops there: no OK over bytes that never came from the box.
    EXPECT_EQ(r.out.substr(at), lost + "ERROR    : Cartridge read failed\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(account["failed"], 1);
    EXPECT_EQ(account["after_failure"], 0);
    EXPECT_EQ(account["writes"] + account["reads"], 3000000 - 1);
    EXPECT_EQ(account["releases"], 0);
    EXPECT_EQ(account["dropped_at_close"], 1);
    EXPECT_EQ(account["open_at_exit"], 0);
}

// pexaro-dump on ppdev: the same accesses as on its emulated box, one by
// one, the same image, and the port claimed and given back as the kernel
// wants; a port that cannot be used, or one lost in mid-run, is status 3
// with what to do, and no image.
TEST_F(StandIn, PexaroDumpOnPpdevIsItsSimAccessForAccess)
{
    const std::vector<std::uint8_t> rom = random_rom(256, 7);
    write_file(dir.file("bank0.rom"), rom);
    const Env cart = {{"PEXARO_STAND_IN_BANK0", dir.file("bank0.rom")},
                      {"PEXARO_STAND_IN_PORT_LOG", dir.file("real.log")}};
    RunResult real = under_stand_in(PEXARO_DUMP_PATH, {"-q", "-p", "ppdev:/dev/parport0", "real.lyx"}, cart);
    RunResult emulated = run_program(
        PEXARO_DUMP_PATH,
        {"-q", "-p", "sim:bank0=" + dir.file("bank0.rom") + ",port-log=" + dir.file("sim.log"), "sim.lyx"}, "",
        dir.path());
    ASSERT_EQ(real.status, 0) << real.err;
    EXPECT_EQ(real.err, "");
    EXPECT_EQ(emulated.status, 0);
    EXPECT_EQ(read_file(dir.file("real.lyx")), rom);
    const std::vector<std::uint8_t> log = read_file(dir.file("real.log"));
    EXPECT_EQ(log, read_file(dir.file("sim.log")));
    EXPECT_EQ(long(log.size()) / 10, account["writes"] + account["reads"]);
    expect_clean_claim();

    RunResult r = under_stand_in(PEXARO_DUMP_PATH, {"-p", "ppdev:/dev/parport0", "x.lnx"},
                                 {{"PEXARO_STAND_IN_FAIL", "denied"}});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "pexaro-dump: No permission to use /dev/parport0 - join the lp group (sudo usermod -aG lp "
                     "$USER) and log in again\n");

    // No such port: the other ports are named.
    r = under_stand_in(PEXARO_DUMP_PATH, {"-p", "ppdev:/dev/parport2", "x.lnx"}, {});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "pexaro-dump: The kernel has no printer port parport2 - check the port's driver (sudo "
                     "modprobe parport_pc); a USB printer adapter (/dev/usb/lp0) has no registers and can't be "
                     "used\npexaro-dump: no printer port there: -p ftdi drives the box through a USB adapter "
                     "(pexaro-dump --help shows the wiring); -p sim is the emulated box\n");

    r = under_stand_in(PEXARO_DUMP_PATH, {"-q", "-p", "ppdev:/dev/parport0", "x.lnx"},
                       {{"PEXARO_STAND_IN_BANK0", dir.file("bank0.rom")}, {"PEXARO_STAND_IN_FAIL", "io:3000000"}});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "pexaro-dump: Printer port /dev/parport0 stopped answering (No such device) - check the "
                     "card and its driver\n");
    EXPECT_EQ(account["after_failure"], 0);
    EXPECT_EQ(account["open_at_exit"], 0);
    EXPECT_FALSE(std::ifstream(dir.file("x.lnx")).good());

    // Port I/O that the system refuses (the stand-in refuses it always).
    r = under_stand_in(PEXARO_DUMP_PATH, {"-p", "direct:0x378", "x.lnx"}, {});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "pexaro-dump: direct:0x378: no port I/O for this process - run as root (or with "
                     "CAP_SYS_RAWIO) on x86, or use ppdev:/dev/parportN\n");
    EXPECT_EQ(account["ioperm"], 1);
}

// glibc opens a file by more than one road; the stand-in is at the end of
// each, and keeps the driver's rule that registers need a claim.
TEST_F(StandIn, ServesEveryWayOfOpening)
{
    RunResult r = run_with_env(PEXARO_STAND_IN_PROBE_PATH, {},
                               {{"LD_PRELOAD", PEXARO_STAND_IN_PATH}, {"PEXARO_STAND_IN_PORTS", "53248"}});
    EXPECT_EQ(r.out,
              "fopen 53248\t0\nopen 53248\t0\nopenat 53248\t0\n"
              "unclaimed write: Invalid argument\nlate exclusive use: Invalid argument\n");
}

}  // namespace
