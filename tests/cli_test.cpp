// Whole command lines through pexaro-sim: standard output byte for byte and
// the exit status, as a user or a script sees them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

// Starts with an empty line, and each message that follows it in the expected texts brings its own
// newline in front.
const std::string usage =
    "\nUsage: pexaro [-pX] [-d] [-q] <command> <filename> [cartname] [manuf]\n"
    "\n"
    "   Commands = read/write/verify/test\n"
    "        -pX = Use printer port LPTX: (Default LPT1:)\n"
    "        -d  = Debug mode enable\n"
    "        -q  = Quiet mode\n"
    "        -n  = Don't verify read/write operations\n"
    "        -h  = Print this text\n";

// What a command prints when the start-up check fails. The loopback test itself prints only the
// first of these lines.
const std::string not_working =
    "LOOPBACK : FAILED\n"
    "ERROR    : PEXARO doesn't appear to be working ????\n"
    "ERROR    : (Check its plugged in and switched on)\n";

// Expected opening of a debug run. The addresses are passed as text so that the four digits with
// leading zeros are compared exactly. No loopback line follows, since debug mode skips that check.
std::string debug_start(int lpt, const char* data, const char* status, const char* control)
{
    return "\nPrinter port initialised OK: LPT" + std::to_string(lpt) + "\nData    I/O 0x" + data +
           "\nStatus  I/O 0x" + status + "\nControl I/O 0x" + control +
           "\n\npexaro_write_control()  - Set to 43\npexaro_shift_out_byte() - Wrote 43\n";
}

// One command line and its result. The "--" in args is required even when the simulator gets no
// options. Status 1 means success and 0 failure, while help also ends with 0.
struct Case {
    std::vector<std::string> args;  // pexaro-sim's, then the tool's
    std::string out;
    int status;
};

class CommandLine : public ::testing::TestWithParam<Case> {};

// Runs once for each Case in the suites below. Standard error must stay empty even for failing
// commands, because their messages belong on standard output.
TEST_P(CommandLine, Transcript)
{
    const Case& c = GetParam();
    RunResult r = run_sim(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "");
}

// The limits are 32 and 16 characters. Pairing name32, which just fits, with maker17 proves that
// the maker's length is rejected on its own.
const std::string name33(33, 'n'), name32(32, 'n'), maker17(17, 'm');

// Options are handled from left to right and the first bad one ends the run. So "-q -x" drops the
// usage text but "-x -q" still prints it. The reported number is the position among the tool's
// arguments, and the option is shown in capitals. Quiet mode hides the missing-command error, but
// not a bad option.
INSTANTIATE_TEST_SUITE_P(
    Usage, CommandLine,
    ::testing::Values(
        Case{{"--"}, usage + "\nERROR    : Missing command/filename\n", 0},
        Case{{"--", "-d"}, usage + "\nERROR    : Missing command/filename\n", 0},
        Case{{"--", "-d", "-q"}, "", 0},
        Case{{"--", "write"}, usage + "\nERROR    : Missing command/filename\n", 0},
        Case{{"--", "-h", "read", "x"}, usage, 0},
        Case{{"--", "-q", "-h"}, "", 0},
        Case{{"--", "-p12", "read"}, usage + "\nInvalid argument 1 <-P12>\n", 0},
        Case{{"--", "-q", "-dzz"}, "\nInvalid argument 2 <-DZZ>\n", 0},
        Case{{"--", "-x"}, usage + "\nUnrecognised argument 1 <-X>\n", 0},
        Case{{"--", "-"}, usage + "\nUnrecognised argument 1 <->\n", 0},
        Case{{"--", "-q", "-x", "test", "loopback"}, "\nUnrecognised argument 2 <-X>\n", 0},
        Case{{"--", "-x", "-q"}, usage + "\nUnrecognised argument 1 <-X>\n", 0}));

// The expected port number is the code of the capitalised character after -p, less 48: "a" becomes
// A, 65 - 48 = 17, and a bare -p ends in a zero byte, giving -48. Ports 1 to 3 are accepted, and
// the last -p wins. The --lpt option places the box, so it has to agree with -p for the check to
// pass.
INSTANTIATE_TEST_SUITE_P(
    PortNumbers, CommandLine,
    ::testing::Values(Case{{"--", "-pa", "test", "loopback"}, "ERROR    : Couldn't initialise printer port LPT17\n", 0},
                      Case{{"--", "-p0", "test", "loopback"}, "ERROR    : Couldn't initialise printer port LPT0\n", 0},
                      Case{{"--", "-p", "test", "loopback"}, "ERROR    : Couldn't initialise printer port LPT-48\n", 0},
                      Case{{"--", "-p4", "write", "x"}, "ERROR    : Couldn't initialise printer port LPT4\n", 0},
                      Case{{"--", "-q", "-p5", "write", "x"}, "", 0},
                      Case{{"--lpt", "3", "--", "-d", "-p2", "-p3", "write", "x"},
                           debug_start(3, "03bc", "03bd", "03be") + "write_cart() called with <x>\n\n", 1},
                      Case{{"--lpt", "2", "--", "-p2", "write", "x"}, "LOOPBACK : OK\n", 1},
                      // The box hangs on another port than the one chosen.
                      Case{{"--lpt", "2", "--", "write", "x"}, not_working, 0}));

// The check comes before the command name is looked at: without a box, "frob" gets the not-working
// text rather than a usage error. Commands match in either case, but test names must match in
// full, so "loopbacks" is refused. A "-q" in the file name's place is not taken as an option,
// which is why the loopback line still appears.
INSTANTIATE_TEST_SUITE_P(
    StartUp, CommandLine,
    ::testing::Values(
        Case{{"--", "test", "loopback"}, "LOOPBACK : OK\n", 1},
        Case{{"--", "-q", "test", "loopback"}, "", 1},
        Case{{"--no-box", "--", "test", "loopback"}, "LOOPBACK : FAILED\n", 0},
        Case{{"--fault", "loopback-drop=128", "--", "test", "loopback"}, "LOOPBACK : FAILED\n", 0},
        Case{{"--no-box", "--", "write", "x"}, not_working, 0},
        Case{{"--no-box", "--", "-q", "write", "x"}, "", 0},
        Case{{"--no-box", "--", "frob", "x"}, not_working, 0},
        // Debug mode skips the start-up check, so the command runs.
        Case{{"--no-box", "--", "-dz", "write", "Mixed.Case"},
             debug_start(1, "0378", "0379", "037a") + "write_cart() called with <Mixed.Case>\n\n", 1},
        Case{{"--", "write", "x"}, "LOOPBACK : OK\n", 1},
        Case{{"--", "WRITE", "-q"}, "LOOPBACK : OK\n", 1},
        Case{{"--", "frob", "x"}, "LOOPBACK : OK\n" + usage + "\nInvalid command argument - Use READ/WRITE/VERIFY/TEST\n", 0},
        Case{{"--", "-q", "frob", "x"}, "\nInvalid command argument - Use READ/WRITE/VERIFY/TEST\n", 0},
        Case{{"--", "test", "loopbacks"}, "\nInvalid test name - Use LOOPBACK/SIZE/CART/INPORT/PAGE/COUNTER\n", 0},
        Case{{"--", "-q", "test", "frob"}, "\nInvalid test name - Use LOOPBACK/SIZE/CART/INPORT/PAGE/COUNTER\n", 0}));

// The names are checked after the start-up check but before the cartridge is analysed, so no
// ANALYSE line is expected. Quiet mode hides these errors, unlike that for an unknown command.
INSTANTIATE_TEST_SUITE_P(
    ReadArguments, CommandLine,
    ::testing::Values(
        Case{{"--", "read", "f.lnx"}, "LOOPBACK : OK\nERROR    : Missing Cartname/Manufacturer arguments\n", 0},
        Case{{"--", "read", "f.lnx", "name"}, "LOOPBACK : OK\nERROR    : Missing Cartname/Manufacturer arguments\n", 0},
        Case{{"--", "read", "f.lnx", name33, "m"},
             "LOOPBACK : OK\nERROR    : Cartname/Manufacturer arguments too long (32/16)\n", 0},
        Case{{"--", "read", "f.lnx", name32, maker17},
             "LOOPBACK : OK\nERROR    : Cartname/Manufacturer arguments too long (32/16)\n", 0},
        Case{{"--", "-q", "read", "f.lnx", name33, "m"}, "", 0}));

}  // namespace
