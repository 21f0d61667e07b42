/*
 * Turns the emulated box's settings into a SimOptions, from argv or from a comma-separated list.
 * Both parsers look a name up in one table, whose take function checks the value and stores it. A
 * refusal comes back as text in the caller's buffer through Said, which also carries the prefix,
 * so that the message shows the setting in the form the user typed. After the last setting both
 * check that at most one cartridge was named. File names are kept as pointers, so argv or the list
 * must outlive the options.
 */
#include "sim/sim_options.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/console.h"

namespace {

int parse_seed(const char* s, std::uint64_t& seed)
{
    // strtoull takes a sign and wraps "-1" round to its largest value, and it reads an empty
    // string as 0 with nothing left over; either could pass the test further down.
    if (!*s || *s == '-' || *s == '+' || *s == ' ')
        return 0;
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an older error would be
    // taken for this one.
    errno = 0;
    // Base 0 lets the prefix choose the base: "16" and "0x10" both give 16, and "010" gives 8.
    const unsigned long long v = std::strtoull(s, &end, 0);
    // A stray character, as in "12x", leaves end short of the terminator. The seed is written only
    // past both tests, so a refused value leaves the old one in place.
    if (errno || *end)
        return 0;
    seed = v;
    return 1;
}

// Where a setting's message goes, and how the setting is shown in it: as
// "--lpt 4" among options, as "lpt=4" in a list.
struct Said {
    const char* prefix;  // "--" or ""
    char* err;
    std::size_t err_size;
};

int refuse(const Said& s, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Returns 0, so that a take function can write its message and refuse in one statement. A message
// too long for the buffer is cut, still terminated.
int refuse(const Said& s, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(s.err, s.err_size, fmt, ap);
    va_end(ap);
    return 0;
}

using Take = int (*)(SimOptions& o, const char* name, const char* value, const Said& s);

int take_bank(SimOptions& o, const char* name, const char* value, const Said&)
{
    // The table sends only bank0 and bank1 here, so the fifth character is the index: for "bank1",
    // '1' - '0' is 1.
    o.bank[name[4] - '0'] = value;
    return 1;
}

int take_image(SimOptions& o, const char*, const char* value, const Said&)
{
    o.image = value;
    return 1;
}

int take_lpt(SimOptions& o, const char* name, const char* value, const Said& s)
{
    // The length test keeps "12" from passing on its first digit, and refuses an empty value.
    if (std::strlen(value) != 1 || value[0] < '1' || value[0] > '3')
        return refuse(s, "%s%s%s%s: the box hangs on LPT1, LPT2 or LPT3 (N is 1, 2 or 3)", s.prefix,
                      name, setting_joint(s.prefix), value);
    o.lpt = value[0] - '0';
    return 1;
}

int take_fault(SimOptions& o, const char* name, const char* value, const Said& s)
{
    char err[256];
    // The same Faults is handed over each time, so a repeated fault setting works on what the
    // earlier ones left there. The parser's message goes to a buffer of its own, because refuse
    // then puts the setting's name before it.
    if (!parse_fault(value, o.faults, err, sizeof err))
        return refuse(s, "%s%s: %s", s.prefix, name, err);
    return 1;
}

int take_seed(SimOptions& o, const char* name, const char* value, const Said& s)
{
    if (!parse_seed(value, o.faults.seed))
        return refuse(s, "%s%s%s%s: N is a whole number, 0 or more", s.prefix, name, setting_joint(s.prefix), value);
    return 1;
}

int take_port_log(SimOptions& o, const char*, const char* value, const Said&)
{
    o.port_log = value;
    return 1;
}

int take_vcd(SimOptions& o, const char*, const char* value, const Said&)
{
    o.vcd = value;
    return 1;
}

int take_no_cart(SimOptions& o, const char*, const char*, const Said&)
{
    o.no_cart = 1;
    return 1;
}

int take_no_box(SimOptions& o, const char*, const char*, const Said&)
{
    o.no_box = 1;
    return 1;
}

// Every setting of the box: its name without the "--", whether it takes a
// value, and what it sets.
const struct Setting {
    const char* name;
    // Both parsers test this before they call take: a function whose row says 1 gets a value that
    // is not null, though it may be empty, and a flag's function gets null.
    int valued;
    Take take;
} settings[] = {
    {"bank0", 1, take_bank},      {"bank1", 1, take_bank},         {"image", 1, take_image},
    {"lpt", 1, take_lpt},         {"fault", 1, take_fault},        {"seed", 1, take_seed},
    {"port-log", 1, take_port_log}, {"vcd", 1, take_vcd},          {"no-cart", 0, take_no_cart},
    {"no-box", 0, take_no_box},
};

const Setting* find_setting(const char* name)
{
    // Names must match whole, so an abbreviation such as "port" for "port-log" is not found.
    for (const Setting& s : settings)
        if (!std::strcmp(name, s.name))
            return &s;
    return nullptr;
}

// The one cartridge the settings may name.
int one_cartridge(const SimOptions& o, const Said& s)
{
    // Each way of naming a cartridge counts once: bank0 with bank1 adds up to 1 and passes, bank0
    // with image makes 2 and is refused. A sum of 0 is accepted too, and leaves the choice to
    // whoever loads the cartridge.
    if ((o.image != nullptr) + (o.bank[0] || o.bank[1]) + o.no_cart > 1)
        return refuse(s, "%simage, %sbank0/%sbank1 and %sno-cart each say what cartridge is in the box: give one",
                      s.prefix, s.prefix, s.prefix, s.prefix);
    return 1;
}

// The message, cut where a setting's message is, and the pointer to --help. 0.
int usage_error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int usage_error(const char* fmt, ...)
{
    char message[320];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(message, sizeof message, fmt, ap);
    va_end(ap);
    complain("pexaro-sim: %s\nTry 'pexaro-sim --help' for more information.\n", message);
    return 0;
}

}  // namespace

int parse_sim_options(int argc, char** argv, SimOptions& o)
{
    char err[320];
    const Said said{"--", err, sizeof err};
    o.prefix = "--";
    int i = 1;
    // An argument with a single dash, or a bare word, stops the loop with i still on it, so it
    // becomes pexaro's first argument.
    for (; i < argc && !std::strncmp(argv[i], "--", 2); ++i) {
        // A bare "--" is stepped over and not passed on; what follows it goes to pexaro even if it
        // begins with "--".
        if (!argv[i][2]) {
            ++i;
            break;
        }
        // --name=value or --name value.
        char name[32];
        // The split is at the first '=', so "--fault=flip=0.01" gives the name "--fault" and the
        // value "flip=0.01".
        const char* eq = std::strchr(argv[i], '=');
        const std::size_t len = eq ? std::size_t(eq - argv[i]) : std::strlen(argv[i]);
        // The name is copied with its dashes and needs room for the terminator, so 31 characters
        // is the limit. No known option comes near it, so a longer one is refused as unrecognized.
        if (len >= sizeof name)
            return usage_error("unrecognized option '%s'", argv[i]);
        std::memcpy(name, argv[i], len);
        name[len] = '\0';
        // These two return at once: later arguments are not looked at, tool_args is not set and
        // the cartridge check is skipped. The caller must therefore test help and version before
        // it uses the rest.
        if (!std::strcmp(name, "--help") || !std::strcmp(name, "--version")) {
            if (eq)
                return usage_error("option '%s' takes no value", name);
            (name[2] == 'h' ? o.help : o.version) = 1;
            return 1;
        }
        const Setting* s = find_setting(name + 2);
        if (!s)
            return usage_error("unrecognized option '%s'", argv[i]);
        // Null means that no '=' was given; "--image=" gives an empty string instead, which counts
        // as a value.
        const char* value = eq ? eq + 1 : nullptr;
        if (!s->valued && value)
            return usage_error("option '%s' takes no value", name);
        if (s->valued && !value) {
            if (i + 1 >= argc)
                return usage_error("option '%s' needs a value", name);
            // The next argument is the value whatever it looks like, even with leading dashes.
            // Moving i onto it lets the loop's own step pass it.
            value = argv[++i];
        }
        if (!s->take(o, s->name, value, said))
            return usage_error("%s", err);
    }
    // This equals argc when nothing is left over for pexaro.
    o.tool_args = i;
    if (!one_cartridge(o, said))
        return usage_error("%s", err);
    return 1;
}

int parse_sim_settings(char* list, SimOptions& o, char* err, std::size_t err_size)
{
    const Said said{"", err, err_size};
    o.prefix = "";
    // Split at the commas; a fault's own value may hold '=' and ':'.
    for (char* item = list; item && *item;) {
        // The item is ended at its comma before '=' is looked for. Otherwise, in "no-cart,lpt=2",
        // the '=' of the second item would be found for the first. The terminators are written
        // into the caller's list, which is why it is not const.
        char* comma = std::strchr(item, ',');
        if (comma)
            *comma = '\0';
        char* eq = std::strchr(item, '=');
        if (eq)
            *eq = '\0';
        const Setting* s = find_setting(item);
        if (!s)
            return refuse(said, "unknown setting '%s'", item);
        const char* value = eq ? eq + 1 : nullptr;
        if (!s->valued && value)
            return refuse(said, "setting '%s' takes no value", item);
        if (s->valued && !value)
            return refuse(said, "setting '%s' needs a value (%s=...)", item, item);
        // The take function has already put its message in err through said, so the 0 is simply
        // passed on.
        if (!s->take(o, s->name, value, said))
            return 0;
        // After a trailing comma this points at an empty string, which ends the loop without an
        // error.
        item = comma ? comma + 1 : nullptr;
    }
    return one_cartridge(o, said);
}
// The names and ranges here repeat by hand what the table and the take functions accept, so a new
// row in the table needs its lines here too.
void print_sim_usage()
{
    say("Usage: pexaro-sim [SIM OPTIONS] [--] PEXARO ARGUMENTS\n"
        "Runs pexaro with an emulated PEXARO box on the printer port. The first\n"
        "argument that does not begin with --, or -- itself, ends the simulator's\n"
        "options; the rest is pexaro's command line, as typed after 'pexaro'.\n"
        "\n"
        "The cartridge (the built-in demo cartridge when none is given: bank 0 of\n"
        "256 KiB of fixed pseudo-random bytes, bank 1 absent):\n"
        "  --bank0 FILE, --bank1 FILE\n"
        "                      the raw ROM of that bank: 256 pages of 256, 512,\n"
        "                        1024, 2048 or 4096 bytes (64 KiB to 1 MiB); a bank\n"
        "                        not given is absent and reads 0xFF (the tools'\n"
        "                        size analysis stops at 2048: a bank of 4096-byte\n"
        "                        pages reads as a bad cartridge)\n"
        "  --image FILE        both banks from a pexaro image file\n"
        "  --no-cart           an empty box: both banks absent\n"
        "The port:\n"
        "  --lpt N             the box hangs on LPTN, 1 to 3 (default 1): LPT1 at\n"
        "                        0x378, LPT2 at 0x278, LPT3 at 0x3bc; the other\n"
        "                        ports have nothing attached, and there is no LPT4\n"
        "  --no-box            nothing attached: status reads 0x7f\n"
        "Faults (off by default; --fault may be given several times):\n"
        "  --fault loopback-drop=V  the chain spoils byte V: the loopback fails at V\n"
        "  --fault flip=RATE        each status read's bit 7 is inverted with\n"
        "                             probability RATE (0 to 1)\n"
        "  --fault pull=N           the cartridge is pulled out after N byte reads\n"
        "  --fault flaky=P          every read of page P has one byte changed at a\n"
        "                             random offset from 0 to 255\n"
        "  --fault drift=P:O        byte O of page P reads another value each time,\n"
        "                             so that it never settles\n"
        "  --fault data-bit=B:V     cartridge data line B (0 to 7) reads V (0 or 1)\n"
        "  --fault address-bit=A:V  ROM address line A (the counter's bits, then the\n"
        "                             page latch's; 0 to 19) is stuck at V\n"
        "                           (data-bit and address-bit act on the ROM: an\n"
        "                             absent bank still reads 0xFF)\n"
        "  --fault strobe-clears-chain\n"
        "                           the read strobe clears the rest of the chain\n"
        "  --fault step-while-selected\n"
        "                           the address counter does not step while a bank\n"
        "                             is selected (these two break only what a fast\n"
        "                             read cycle relies on)\n"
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
