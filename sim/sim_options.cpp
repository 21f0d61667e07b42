#include "sim/sim_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/console.h"

namespace {

int usage_error(const char* fmt, const char* option)
{
    complain("pexaro-sim: ");
    complain(fmt, option);
    complain("\nTry 'pexaro-sim --help' for more information.\n");
    return 0;
}

int parse_seed(const char* s, std::uint64_t& seed)
{
    if (!*s || *s == '-' || *s == '+' || *s == ' ')
        return 0;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(s, &end, 0);
    if (errno || *end)
        return 0;
    seed = v;
    return 1;
}

// One of the options that take a value, and its value; 0 after a message.
int take_valued(SimOptions& o, const char* name, const char* value)
{
    char err[256];
    if (!std::strcmp(name, "--bank0") || !std::strcmp(name, "--bank1")) {
        o.bank[name[6] - '0'] = value;
    } else if (!std::strcmp(name, "--image")) {
        o.image = value;
    } else if (!std::strcmp(name, "--lpt")) {
        if (std::strlen(value) != 1 || value[0] < '1' || value[0] > '3')
            return usage_error("--lpt %s: the box hangs on LPT1, LPT2 or LPT3 (N is 1, 2 or 3)", value);
        o.lpt = value[0] - '0';
    } else if (!std::strcmp(name, "--fault")) {
        if (!parse_fault(value, o.faults, err, sizeof err))
            return usage_error("--fault: %s", err);
    } else if (!std::strcmp(name, "--seed")) {
        if (!parse_seed(value, o.faults.seed))
            return usage_error("--seed %s: N is a whole number, 0 or more", value);
    } else if (!std::strcmp(name, "--port-log")) {
        o.port_log = value;
    } else if (!std::strcmp(name, "--vcd")) {
        o.vcd = value;
    }
    return 1;
}

const char* const valued[] = {"--bank0", "--bank1", "--image", "--lpt", "--fault", "--seed", "--port-log", "--vcd"};
const char* const flags[] = {"--no-cart", "--no-box", "--help", "--version"};

int one_of(const char* name, const char* const* list, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (!std::strcmp(name, list[i]))
            return 1;
    return 0;
}

}  // namespace

int parse_sim_options(int argc, char** argv, SimOptions& o)
{
    int i = 1;
    for (; i < argc && !std::strncmp(argv[i], "--", 2); ++i) {
        if (!argv[i][2]) {
            ++i;
            break;
        }
        // --name=value or --name value.
        char name[32];
        const char* eq = std::strchr(argv[i], '=');
        const std::size_t len = eq ? std::size_t(eq - argv[i]) : std::strlen(argv[i]);
        if (len >= sizeof name)
            return usage_error("unrecognized option '%s'", argv[i]);
        std::memcpy(name, argv[i], len);
        name[len] = '\0';
        if (one_of(name, flags, sizeof flags / sizeof *flags)) {
            if (eq)
                return usage_error("option '%s' takes no value", name);
            if (!std::strcmp(name, "--help")) {
                o.help = 1;
                return 1;
            }
            if (!std::strcmp(name, "--version")) {
                o.version = 1;
                return 1;
            }
            if (!std::strcmp(name, "--no-cart"))
                o.no_cart = 1;
            else
                o.no_box = 1;
            continue;
        }
        if (!one_of(name, valued, sizeof valued / sizeof *valued))
            return usage_error("unrecognized option '%s'", argv[i]);
        const char* value = eq ? eq + 1 : nullptr;
        if (!value) {
            if (i + 1 >= argc)
                return usage_error("option '%s' needs a value", name);
            value = argv[++i];
        }
        if (!take_valued(o, name, value))
            return 0;
    }
    o.tool_args = i;
    if ((o.image != nullptr) + (o.bank[0] || o.bank[1]) + o.no_cart > 1)
        return usage_error("%s", "--image, --bank0/--bank1 and --no-cart each say what cartridge is in the box: give one");
    return 1;
}

void print_sim_usage()
{
    say("Usage: pexaro-sim [SIM OPTIONS] [--] PEXARO ARGUMENTS\n"
        "Runs pexaro with an emulated PEXARO box on the printer port. The first\n"
        "argument that does not begin with --, or -- itself, ends the simulator's\n"
        "options; the rest is pexaro's command line, as typed after 'pexaro'.\n"
        "\n"
        "The cartridge (the built-in demo cartridge when none is given: bank 0 of\n"
        "256 KiB of fixed pseudo-random bytes, bank 1 absent):\n"
        "  --bank0 FILE        raw ROM of bank 0: 256 pages of 256, 512, 1024, 2048\n"
        "  --bank1 FILE          or 4096 bytes (64 KiB to 1 MiB); a bank not given\n"
        "                        is absent and reads 0xFF\n"
        "  --image FILE        both banks from a pexaro image file\n"
        "  --no-cart           an empty box: both banks absent\n"
        "The port:\n"
        "  --lpt N             the box hangs on LPTN, 1 to 3 (default 1): LPT1 0x378,\n"
        "                        LPT2 0x278, LPT3 0x3bc, LPT4 none; the other ports\n"
        "                        have nothing attached\n"
        "  --no-box            nothing attached: status reads 0x7f\n"
        "Faults (off by default; --fault may be given several times):\n"
        "  --fault loopback-drop=V  the chain spoils byte V: the loopback fails at V\n"
        "  --fault flip=RATE        each status read's bit 7 is inverted with\n"
        "                             probability RATE (0 to 1)\n"
        "  --fault pull=N           the cartridge is pulled out after N byte reads\n"
        "  --fault flaky=P          every read of page P has one byte changed at a\n"
        "                             random offset from 0 to 255\n"
        "  --fault data-bit=B:V     cartridge data line B (0 to 7) reads V (0 or 1)\n"
        "  --fault address-bit=A:V  ROM address line A (the counter's bits, then the\n"
        "                             page latch's; 0 to 19) is stuck at V\n"
        "                           (data-bit and address-bit act on the ROM: an\n"
        "                             absent bank still reads 0xFF)\n"
        "  --seed N            seed of the random faults (a fixed default)\n"
        "Traces:\n"
        "  --port-log FILE     every port access, one line each: 'W 0378 80', 'R 0379 df'\n"
        "  --vcd FILE          waveform (Value Change Dump) of the data-register lines,\n"
        "                        the serial input, the chain, the latches and the\n"
        "                        address counter, one time step per port access\n"
        "  --help              this text\n"
        "  --version           the version\n"
        "\n"
        "Exit status: pexaro's (1 success, 0 failure); 2 for a bad simulator option\n"
        "or cartridge file, or a trace file that could not be written whole; 3 when\n"
        "pexaro broke the box's protocol (the violation is named on standard error).\n");
}
