// pexaro-sim's own command line: where its options end, what each sets, what
// it refuses, and the files it reads and writes.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "sim/sim_options.h"
#include "tests/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Args = std::vector<std::string>;

// Checks how pexaro-sim reads its settings and what its front end does with them. The first tests
// call the parser in this process through parse(), which captures stderr, and look at the
// resulting SimOptions, the index where pexaro's arguments begin, or the refusal's text. The list
// form is then held against the option form. The SimFront tests run the real program with run_sim
// and judge its exit status, its output and the trace files it leaves.
struct Parsed {
    int ok;
    SimOptions o;
    std::string err;
    Args args;  // the options' texts point into these
};

// Returns the options together with the strings they point into. Moving the result keeps those
// pointers good, because the vector hands over its storage and the strings stay where they are; a
// copy of a Parsed would still point into the original's strings.
Parsed parse(Args args)
{
    Parsed p;
    p.args = std::move(args);
    // Goes in before the pointers are taken, since inserting moves the strings. It also makes the
    // indexes count from argv[0], as they do in main.
    p.args.insert(p.args.begin(), "pexaro-sim");
    std::vector<char*> argv;
    for (std::string& a : p.args)
        argv.push_back(&a[0]);
    // The null that ends an argv; the count passed to the parser leaves it out.
    argv.push_back(nullptr);
    ::testing::internal::CaptureStderr();
    p.ok = parse_sim_options(int(p.args.size()), argv.data(), p.o);
    p.err = ::testing::internal::GetCapturedStderr();
    return p;
}

// The arguments as typed after the program's name, and where the parser should stop among them.
struct EndCase {
    Args args;
    int tool_args;  // index of pexaro's first argument, counting argv[0]
};

class OptionsEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(OptionsEnd, AtTheFirstArgumentWithoutDashesOrAtDashDash)
{
    const Parsed p = parse(GetParam().args);
    // An assertion, because the index means nothing once parsing has failed.
    ASSERT_TRUE(p.ok) << p.err;
    EXPECT_EQ(p.o.tool_args, GetParam().tool_args);
    EXPECT_EQ(p.err, "");
}

// The first bare -- is swallowed and what follows is left alone: in --lpt=2 -- -- x the second --,
// at index 3, is already pexaro's. A single dash ends the options too, so -d stops the reading at
// 2 and the --no-cart after it is not looked at. An option's value is taken with it, which puts
// the end after notanoption at 3. With nothing left for pexaro, the index equals the argument
// count.
INSTANTIATE_TEST_SUITE_P(
    Sim, OptionsEnd,
    ::testing::Values(EndCase{{}, 1}, EndCase{{"test", "loopback"}, 1}, EndCase{{"--", "test"}, 2},
                      EndCase{{"--", "--no-box"}, 2},  // after --, an option is pexaro's
                      EndCase{{"--no-box", "-d", "--no-cart"}, 2},
                      EndCase{{"--lpt", "2", "read", "x"}, 3}, EndCase{{"--lpt=2", "--", "--", "x"}, 3},
                      EndCase{{"--bank0", "notanoption", "x"}, 3}, EndCase{{"--no-box"}, 2},
                      EndCase{{"-", "x"}, 1}));

TEST(SimOptions, EachOptionSetsItsSetting)
{
    // Mixes both spellings of a value, --bank0 a.rom and --bank1=b.rom. With argv[0] in front, the
    // -- is at index 16 and x at 17, the expected tool_args. The two --fault options add up: the
    // second leaves the first one's setting in place.
    Parsed p = parse({"--bank0", "a.rom", "--bank1=b.rom", "--lpt", "3", "--no-box", "--port-log", "p.log",
                      "--vcd=w.vcd", "--seed", "0x10", "--fault", "pull=5", "--fault", "flaky=7", "--", "x"});
    ASSERT_TRUE(p.ok) << p.err;
    EXPECT_STREQ(p.o.bank[0], "a.rom");
    EXPECT_STREQ(p.o.bank[1], "b.rom");
    EXPECT_EQ(p.o.lpt, 3);
    EXPECT_EQ(p.o.no_box, 1);
    EXPECT_STREQ(p.o.port_log, "p.log");
    EXPECT_STREQ(p.o.vcd, "w.vcd");
    // 0x10 is read as hexadecimal, giving 16.
    EXPECT_EQ(p.o.faults.seed, 16u);
    EXPECT_EQ(p.o.faults.any, 1);
    EXPECT_EQ(p.o.faults.pull_after, 5);
    EXPECT_EQ(p.o.faults.flaky_page, 7);
    EXPECT_EQ(p.o.tool_args, 17);

    // A fresh parse, so the values not named here are the defaults: no faults, and the box on
    // LPT1.
    p = parse({"--image", "c.lnx", "test"});
    EXPECT_STREQ(p.o.image, "c.lnx");
    EXPECT_EQ(p.o.faults.any, 0);
    EXPECT_EQ(p.o.lpt, 1);
    // The unknown --frob after --help is not reached, so the parse succeeds, and the --no-cart
    // read before it still counts.
    p = parse({"--no-cart", "--help", "--frob"});  // --help ends the reading
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.o.help, 1);
    EXPECT_EQ(p.o.no_cart, 1);
}

// One refused command line with its reason; the test adds the program's name in front and the hint
// after it.
struct BadCase {
    Args args;
    const char* err;  // the first line of the message, after "pexaro-sim: "
};

class BadOption : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadOption, IsRefusedWithAMessageAndTryHelp)
{
    const Parsed p = parse(GetParam().args);
    EXPECT_FALSE(p.ok);
    // The whole of stderr is compared, so a second message would fail the test as well.
    EXPECT_EQ(p.err, std::string("pexaro-sim: ") + GetParam().err +
                         "\nTry 'pexaro-sim --help' for more information.\n");
}

INSTANTIATE_TEST_SUITE_P(
    Sim, BadOption,
    ::testing::Values(
        BadCase{{"--frob"}, "unrecognized option '--frob'"},
        BadCase{{"--bank2", "x"}, "unrecognized option '--bank2'"},
        BadCase{{"--no-box=1"}, "option '--no-box' takes no value"},
        BadCase{{"--bank0"}, "option '--bank0' needs a value"},
        BadCase{{"--lpt", "4"}, "--lpt 4: the box hangs on LPT1, LPT2 or LPT3 (N is 1, 2 or 3)"},
        BadCase{{"--lpt=0"}, "--lpt 0: the box hangs on LPT1, LPT2 or LPT3 (N is 1, 2 or 3)"},
        BadCase{{"--lpt", "12"}, "--lpt 12: the box hangs on LPT1, LPT2 or LPT3 (N is 1, 2 or 3)"},
        BadCase{{"--seed", "-1"}, "--seed -1: N is a whole number, 0 or more"},
        BadCase{{"--seed", "12x"}, "--seed 12x: N is a whole number, 0 or more"},
        BadCase{{"--image", "a", "--bank0", "b"},
                "--image, --bank0/--bank1 and --no-cart each say what cartridge is in the box: give one"},
        BadCase{{"--no-cart", "--bank1", "b"},
                "--image, --bank0/--bank1 and --no-cart each say what cartridge is in the box: give one"},
        BadCase{{"--fault", "melt=1"},
                "--fault: unknown fault 'melt=1': the faults are loopback-drop=V, flip=RATE, pull=N, flaky=P, "
                "drift=P:O, data-bit=B:V, address-bit=A:V, strobe-clears-chain or step-while-selected"},
        BadCase{{"--fault", "loopback-drop=256"}, "--fault: bad fault 'loopback-drop=256': V is a byte value, 0 to 255"},
        BadCase{{"--fault", "flip=1.5"}, "--fault: bad fault 'flip=1.5': RATE is a probability, 0 to 1"},
        BadCase{{"--fault", "flip="}, "--fault: bad fault 'flip=': RATE is a probability, 0 to 1"},
        BadCase{{"--fault", "pull=-2"}, "--fault: bad fault 'pull=-2': N is a count of cartridge byte reads, 0 or more"},
        BadCase{{"--fault", "flaky"}, "--fault: bad fault 'flaky': P is a page, 0 to 255"},
        BadCase{{"--fault", "data-bit=8:1"},
                "--fault: bad fault 'data-bit=8:1': B:V is a data line, 0 to 7, and the level 0 or 1 it reads"},
        BadCase{{"--fault", "data-bit=1:2"},
                "--fault: bad fault 'data-bit=1:2': B:V is a data line, 0 to 7, and the level 0 or 1 it reads"},
        BadCase{{"--fault", "address-bit=20:0"},
                "--fault: bad fault 'address-bit=20:0': A:V is an address line, 0 to 19, and the level 0 or 1 it "
                "is stuck at"}));

TEST(SimOptions, FaultsTakeTheirValues)
{
    Parsed p = parse({"--fault", "loopback-drop=0x80", "--fault=flip=0.5", "--fault", "data-bit=7:0",
                      "--fault", "address-bit=19:1", "x"});
    ASSERT_TRUE(p.ok) << p.err;
    EXPECT_EQ(p.o.faults.loopback_drop, 128);
    // The rate is held as a whole number: 0.5 becomes 2 to the power 52, half of 2 to the power
    // 53.
    EXPECT_EQ(p.o.faults.flip_below, 1ull << 52);
    EXPECT_EQ(p.o.faults.data_bit, 7);
    EXPECT_EQ(p.o.faults.data_value, 0);
    EXPECT_EQ(p.o.faults.address_bit, 19);
    EXPECT_EQ(p.o.faults.address_value, 1);
}

// A setting given as an option and in a key=value list is one table entry:
// both forms set the same fields, and refuse the same values.
TEST(SimSettings, ListSetsWhatTheOptionsSet)
{
    // In fault=pull=5 the first equals sign ends the key and the rest, pull=5, is the value. The
    // parser takes a plain char pointer, so the list is a std::string and not a literal.
    std::string list = "bank0=a.rom,bank1=b.rom,lpt=3,no-box,port-log=p.log,vcd=w.vcd,seed=0x10,"
                       "fault=pull=5,fault=flaky=7,fault=data-bit=7:0";
    SimOptions l;
    char err[320] = "";
    ASSERT_TRUE(parse_sim_settings(&list[0], l, err, sizeof err)) << err;
    const Parsed p = parse({"--bank0", "a.rom", "--bank1=b.rom", "--lpt", "3", "--no-box", "--port-log",
                            "p.log", "--vcd=w.vcd", "--seed", "0x10", "--fault", "pull=5", "--fault",
                            "flaky=7", "--fault", "data-bit=7:0"});
    ASSERT_TRUE(p.ok) << p.err;
    // Compared with the other parse and not with literals: what is tested is that the two forms
    // agree.
    for (int b = 0; b < 2; ++b)
        EXPECT_STREQ(l.bank[b], p.o.bank[b]);
    EXPECT_EQ(l.lpt, p.o.lpt);
    EXPECT_EQ(l.no_box, p.o.no_box);
    EXPECT_STREQ(l.port_log, p.o.port_log);
    EXPECT_STREQ(l.vcd, p.o.vcd);
    EXPECT_EQ(l.faults.seed, p.o.faults.seed);
    EXPECT_EQ(l.faults.pull_after, p.o.faults.pull_after);
    EXPECT_EQ(l.faults.flaky_page, p.o.faults.flaky_page);
    EXPECT_EQ(l.faults.data_bit, p.o.faults.data_bit);
    EXPECT_EQ(l.faults.data_value, p.o.faults.data_value);

    // An empty list is accepted and sets nothing: no fault, and a null bank path.
    std::string empty;
    SimOptions none;
    EXPECT_TRUE(parse_sim_settings(&empty[0], none, err, sizeof err));
    EXPECT_EQ(none.faults.any, 0);
    EXPECT_EQ(none.bank[0], nullptr);

    // The same refusals as for the options, but naming the keys without dashes, as the user of a
    // list would write them.
    const struct {
        const char* list;
        const char* err;
    } bad[] = {
        {"frob=1", "unknown setting 'frob'"},
        {"no-cart=1", "setting 'no-cart' takes no value"},
        {"bank0", "setting 'bank0' needs a value (bank0=...)"},
        {"lpt=4", "lpt=4: the box hangs on LPT1, LPT2 or LPT3 (N is 1, 2 or 3)"},
        {"seed=x", "seed=x: N is a whole number, 0 or more"},
        {"fault=flip=2", "fault: bad fault 'flip=2': RATE is a probability, 0 to 1"},
        {"image=a,no-cart", "image, bank0/bank1 and no-cart each say what cartridge is in the box: give one"},
    };
    for (const auto& c : bad) {
        // A writable copy and new options for every case, so a cartridge chosen in one list cannot
        // clash with the choice in the next.
        std::string text = c.list;
        SimOptions o;
        EXPECT_FALSE(parse_sim_settings(&text[0], o, err, sizeof err)) << c.list;
        EXPECT_STREQ(err, c.err) << c.list;
    }
}

TEST(SimFront, HelpAndUnknownOption)
{
    RunResult r = run_sim({"--help"});
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 finds the text at the very start or not at all, so this asks that the
    // help begins with the usage line.
    EXPECT_EQ(r.out.rfind("Usage: pexaro-sim [SIM OPTIONS] [--] PEXARO ARGUMENTS\n", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
    r = run_sim({"--frob", "test", "loopback"});
    // Status 2 is the front end's own refusal, with its message on stderr and nothing on stdout.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "pexaro-sim: unrecognized option '--frob'\nTry 'pexaro-sim --help' for more information.\n");
}

// Builds an image from the two page sizes and the data. The data need not fit the sizes, which is
// how the cases below get images that are cut short or have impossible sizes.
Bytes image(std::uint16_t ps0, std::uint16_t ps1, const Bytes& data)
{
    return image_bytes(ps0, ps1, data, "", "");
}

// A whole image of one 64 KiB bank, of another version than 1.
Bytes image_of_version(std::uint8_t version)
{
    // A complete image, 256 pages of 256 bytes after the header, so the version put at byte 8 is
    // the one thing to refuse.
    Bytes img = image(256, 0, Bytes(256 * 256));
    img[8] = version;
    return img;
}

TEST(SimFront, CartridgeFilesThatAreRefused)
{
    TempDir dir;
    const std::string f = dir.file("c");
    const std::string sizes = "a bank is 256 pages of 256, 512, 1024, 2048 or 4096 bytes (64 KiB to 1 MiB)";
    // The cases also fix the order of the checks. 63 zero bytes do not begin with LYNX either, yet
    // the message is about the length. The image with page size 300 has no data at all, yet the
    // page size is what gets named. The cut-short one needs 64 + 256 * 768 = 196672 bytes and is
    // given one fewer.
    const struct {
        const char* option;
        Bytes content;
        std::string err;  // after "pexaro-sim: OPTION FILE: "
    } cases[] = {
        {"--bank0", Bytes(1000), "1000 bytes is no bank's size: " + sizes},
        {"--bank1", Bytes(65536 * 3), "196608 bytes is no bank's size: " + sizes},
        {"--bank0", Bytes(2 * 1048576), "2097152 bytes is no bank's size: " + sizes},
        {"--image", Bytes(63), "not a cartridge image: 63 bytes, shorter than the 64-byte header"},
        {"--image", Bytes(64), "not a cartridge image: it does not begin with LYNX"},
        {"--image", image(300, 0, {}),
         "not a cartridge image: bank 0's page size is 300 (0 for an absent bank, or 256, 512, 1024, 2048 or 4096)"},
        {"--image", image(0, 128, {}),
         "not a cartridge image: bank 1's page size is 128 (0 for an absent bank, or 256, 512, 1024, 2048 or 4096)"},
        {"--image", image(256, 512, Bytes(256 * 768 - 1)),
         "cut short: its page sizes need 196672 bytes, the file has 196671"},
        {"--image", image_of_version(2), "image version 2; only version 1 exists"},
        {"--image", image_of_version(0), "image version 0; only version 1 exists"},
    };
    // Each case rewrites the same file, so the path in the expected message stays the same.
    for (const auto& c : cases) {
        write_file(f, c.content);
        RunResult r = run_sim({c.option, f, "--", "test", "loopback"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "pexaro-sim: " + std::string(c.option) + " " + f + ": " + c.err + "\n");
    }
    RunResult r = run_sim({"--bank0", dir.file("missing"), "test", "loopback"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "pexaro-sim: --bank0 " + dir.file("missing") + ": cannot open: No such file or directory\n");
    // A directory exists but holds no image, so it gets a message of its own, unlike the missing
    // file.
    r = run_sim({"--image", dir.path(), "test", "loopback"});
    EXPECT_EQ(r.err, "pexaro-sim: --image " + dir.path() + ": not a plain file\n");
}

// An image's banks are what the box holds: the tool verifies the same file
// against it, and a 1 MiB bank shows as one the analysis cannot size.
TEST(SimFront, ImageFillsBothBanks)
{
    TempDir dir;
    const std::string f = dir.file("c.lnx");
    // Bank 0's pages come first and bank 1's follow directly, in the order of the page sizes given
    // to image().
    Bytes data = random_rom(512, 1);
    const Bytes rom1 = random_rom(256, 2);
    data.insert(data.end(), rom1.begin(), rom1.end());
    Bytes img = image(512, 256, data);
    img.push_back(0x55);  // bytes after the last page are ignored
    write_file(f, img);
    RunResult r = run_sim({"--image", f, "--", "-q", "verify", f});
    // Status 1 is the tool's success here, not an error.
    EXPECT_EQ(r.status, 1) << r.out << r.err;

    // 256 pages of 4096 bytes make 1 MiB. The front end accepts that size, so the complaint comes
    // from the tool's own size test.
    write_file(f, image(4096, 0, random_rom(4096, 3)));
    r = run_sim({"--image", f, "--", "test", "size"});
    EXPECT_NE(r.out.find("BANK0 Bad cartridge"), std::string::npos) << r.out;
}

// What the trace option writes for a run of the start-up check alone.
std::string traced_start_up(const char* option)
{
    // The directory belongs to this call, so the trace is read into memory and returned as text
    // before it goes.
    TempDir dir;
    const std::string f = dir.file("trace");
    RunResult r = run_sim({option, f, "--", "-q", "write", "x"});
    EXPECT_EQ(r.status, 1) << r.err;
    const Bytes bytes = read_file(f);
    return std::string(bytes.begin(), bytes.end());
}

// The port log of a start-up check: the control latch load of 0x43, then
// every byte of the loopback out and back, each access on its line.
TEST(SimFront, PortLogHasEveryAccessInOrder)
{
    const std::string text = traced_start_up("--port-log");
    // After the first 0x80, the next 16 writes are eight pairs, one for each bit of 0x43 from the
    // top: 0x80 then 0x84 for a 0, 0x82 then 0x86 for a 1. That reads 0, 1, 0, 0, 0, 0, 1, 1. The
    // 0x81 at place 20 is the strobe that loads the latch, and the last write takes it away again.
    const Bytes start = {0x80, 0x80, 0x84, 0x82, 0x86, 0x80, 0x84, 0x80, 0x84, 0x80, 0x84,
                         0x80, 0x84, 0x82, 0x86, 0x82, 0x86, 0x80, 0x80, 0x81, 0x80};
    std::string want;
    for (std::uint8_t v : start) {
        char line[16];
        // Each line is 10 characters with its newline, which lets the loop below step through the
        // log by tens.
        std::snprintf(line, sizeof line, "W 0378 %02x\n", v);
        want += line;
    }
    EXPECT_EQ(text.substr(0, want.size()), want);
    const std::regex line("[WR] 037[89] [0-9a-f]{2}\n");
    std::size_t writes = 0, reads = 0;
    for (std::size_t at = 0; at < text.size(); at += 10) {
        const std::string l = text.substr(at, 10);
        // A broken last line fails here too, since substr then returns fewer than 10 characters.
        ASSERT_TRUE(std::regex_match(l, line)) << "line " << at / 10 + 1 << ": " << l;
        // The pattern alone would let a write to 0379 pass; this ties writes to 0378 and reads to
        // 0379.
        ASSERT_EQ(l.substr(2, 4), l[0] == 'W' ? "0378" : "0379") << "line " << at / 10 + 1;
        ++(l[0] == 'W' ? writes : reads);
    }
    // Each of the 256 values: four bytes out and one in.
    EXPECT_EQ(writes, 21 + 256 * (4 * 18 + 17));
    // Eight status reads bring back each of the 256 values, 2048 in all; the writes come to 21 +
    // 256 * 89 = 22805.
    EXPECT_EQ(reads, 256u * 8);
}

TEST(SimFront, WaveformHasTheLinesAndOnlyChanges)
{
    // Times are access numbers, and a time without a change is left out, which is why #2 is
    // missing. At #3 the clock shifts a 0 into an empty chain, so the chain is not listed; at #5
    // it shifts in a 1 and the chain becomes b1. Values drop their leading zeros, so 0x43 shows as
    // b1000011.
    const std::string text = traced_start_up("--vcd");
    // The letter after the width is the short name by which the later change lines refer to the
    // signal, so j is the chain and k the control latch.
    for (const char* var : {"$var wire 1 a control_strobe $end", "$var wire 1 c shift_clock $end",
                            "$var wire 1 i serial_in $end", "$var reg 32 j chain [31:0] $end",
                            "$var reg 8 k control_latch [7:0] $end", "$var reg 32 n counter [31:0] $end"})
        EXPECT_NE(text.find(var), std::string::npos) << var;
    // Access 1 writes 0x80 (bit 7 rises); access 2 repeats it and changes
    // nothing; then the first bits of 0x43 go in.
    EXPECT_NE(text.find("$end\n#1\n1h\n#3\n1c\n#4\n1b\n0c\n#5\n1c\nb1 j\n"), std::string::npos);
    // The control latch load of 0x43 at access 20.
    EXPECT_NE(text.find("#20\n1a\nb1000011 k\n#21\n0a\n"), std::string::npos);
}

}  // namespace
