/*
 * Turns the command line into a DumpOptions, or ends the run with a message and an exit status.
 * The getopt loop stores what stands on its own and keeps the name, maker and format texts as
 * pointers, because options may come in any order. Checks that involve several options therefore
 * follow the loop, and after them the port, format and header name get defaults where none was
 * given. Each error goes through usage_error, whose status is handed straight back to the caller.
 */
#include "dump/dump_options.h"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dump/port_choice.h"
#include "dump/progress.h"
#include "platform/ftdi_port.h"

namespace {

// The limits in this text (2 to 6 passes, 32 and 16 characters) are written out by hand, so a
// change to passes_max or to the field sizes in DumpOptions has to be repeated here and in the
// error messages below.
void print_help()
{
    // The text is printf's format string: a percent sign added to it would have to be doubled.
    std::printf(
        "Usage: pexaro-dump [OPTIONS] FILE\n"
        "       pexaro-dump [OPTIONS] --verify FILE\n"
        "Reads the cartridge in a PEXARO box into FILE, every byte at least twice, and\n"
        "reports what was read; or compares the cartridge with FILE.\n"
        "\n"
        "  -p, --port PORT    the box's port:\n"
        "                       ppdev:/dev/parportN  through the kernel's ppdev driver\n"
        "                                            (the default: ppdev:/dev/parport0)\n"
        "                       direct:ADDR          in/out at the I/O base ADDR (root)\n"
        "                       sim[:KEY=VALUE,...]  the emulated box, with pexaro-sim's\n"
        "                                            settings without their dashes:\n"
        "                                            sim:bank0=a.rom,fault=flaky=3\n"
        "                       ftdi[:KEY=VALUE,...] a USB adapter, FT232H or FT2232H\n"
        "                                            (wired as below): vid=, pid=,\n"
        "                                            serial=, interface=A|B, rate= in\n"
        "                                            accesses a second (default 1000000)\n"
        "      --verify FILE  compare the cartridge with FILE (with or without a header)\n"
        "      --name NAME    the header's name, up to 32 characters (default: FILE's name\n"
        "                     without its extension)\n"
        "      --maker MAKER  the header's maker, up to 16 characters (default: empty)\n"
        "      --format FMT   lnx: with the header; lyx: the bare ROM data (default: from\n"
        "                     FILE's extension, lnx otherwise)\n"
        "      --passes N     read every byte N times, 2 to 6 (default 2)\n"
        "      --exact        the faithful read cycle throughout\n"
        "      --dat DAT      look the dump up in a Logiqx XML database\n"
        "      --json FILE    the report's facts as JSON in FILE (not \"-\": the report\n"
        "                     is on standard output already)\n"
        "  -q, --quiet        no progress line: only errors and the report\n"
        "  -v, --verbose      say each page read again, as it happens\n"
        "  -h, --help         this text\n"
        "  -V, --version      the version\n"
        "\n"
        "Exit status:\n"
        "  0  the dump (or the verification) can be trusted, and nothing else failed.\n"
        "  1  the dump cannot be trusted (unstable bytes, a mismatch, a bad or moved\n"
        "     cartridge), or a file could not be read or written.\n"
        "  2  bad usage.\n"
        "  3  the port or the box cannot be used.\n"
        "\n");
    std::fputs(ftdi_wiring_text, stdout);
}

// fmt must hold exactly one %s, for arg. Callers with a finished message pass "%s" and the
// message, so that a percent sign in it is not read as a conversion.
int usage_error(const char* fmt, const char* arg)
{
    tell(fmt, arg);
    std::fputc('\n', stderr);
    try_help();
    return exit_usage;
}

// The file's name without its folders and its last extension.
void stem_of(const char* path, char* out, std::size_t room)
{
    const char* slash = std::strrchr(path, '/');
    // The folders go first, so that a dot in a folder's name is not taken for the extension:
    // "my.roms/game" gives "game".
    const char* base = slash ? slash + 1 : path;
    const char* dot = std::strrchr(base, '.');
    // A dot that begins the name is no extension: "a.b.lnx" gives "a.b", but ".lnx" stays ".lnx".
    std::size_t n = dot && dot != base ? std::size_t(dot - base) : std::strlen(base);
    // A long stem is cut to fit, where a long --name is refused: with room 33, 32 bytes remain and
    // the terminator.
    if (n >= room)
        n = room - 1;
    std::memcpy(out, base, n);
    out[n] = '\0';
}

// The match is exact, case included; on 0 *format keeps its value.
int parse_format(const char* text, ImageFormat* format)
{
    if (!std::strcmp(text, "lnx"))
        *format = ImageFormat::lnx;
    else if (!std::strcmp(text, "lyx"))
        *format = ImageFormat::lyx;
    else
        return 0;
    return 1;
}

// A field of the header: 0 when the text does not fit.
int take_field(const char* text, char* field, std::size_t room)
{
    // The terminator needs a byte too: with room 17, 16 bytes fit and 17 do not. This test is what
    // keeps the strcpy below within the field.
    if (std::strlen(text) >= room)
        return 0;
    std::strcpy(field, text);
    return 1;
}

// Numbering starts at 256, above every char value, so these never collide with the short options'
// letters; the unrecognized-option case relies on the same limit.
enum Long { opt_verify = 256, opt_name, opt_maker, opt_format, opt_passes, opt_exact, opt_dat, opt_json };

// A long option with a short form returns its letter, so both share one case in the switch. The
// entry of zeros ends the table for getopt_long.
const option long_options[] = {
    {"port", required_argument, nullptr, 'p'},     {"verify", required_argument, nullptr, opt_verify},
    {"name", required_argument, nullptr, opt_name}, {"maker", required_argument, nullptr, opt_maker},
    {"format", required_argument, nullptr, opt_format},
    {"passes", required_argument, nullptr, opt_passes},
    {"exact", no_argument, nullptr, opt_exact},      {"dat", required_argument, nullptr, opt_dat},
    {"json", required_argument, nullptr, opt_json},  {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},          {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},          {nullptr, 0, nullptr, 0},
};

}  // namespace

void try_help()
{
    std::fprintf(stderr, "Try 'pexaro-dump --help' for more information.\n");
}

// Expects a freshly constructed *o, since options not given keep its defaults. The file, dat and
// json pointers, and a given port, point into argv, which must outlive *o; name and maker are
// copied. After any return other than -1, *o may be half filled.
int parse_dump_options(int argc, char** argv, DumpOptions* o)
{
    const char* name = nullptr;
    const char* maker = nullptr;
    const char* format = nullptr;
    opterr = 0;  // its messages are said here, in the program's form
    optind = 1;
    int c;
    // The leading colon makes getopt_long return ':' for a missing value, apart from '?' for an
    // unknown option.
    while ((c = getopt_long(argc, argv, ":p:qvhV", long_options, nullptr)) != -1) {
        switch (c) {
        case 'p': o->port = optarg; break;
        case opt_verify:
            o->verify = 1;
            o->file = optarg;
            break;
        case opt_name: name = optarg; break;
        case opt_maker:
            // The pointer records that --maker was given, which the copied field cannot show when
            // the value is empty.
            maker = optarg;
            if (!take_field(optarg, o->maker, sizeof o->maker))
                return usage_error("--maker '%s': the header holds at most 16 characters", optarg);
            break;
        case opt_format: format = optarg; break;
        case opt_passes: {
            char* end = nullptr;
            const long n = std::strtol(optarg, &end, 10);
            // Refuses an empty value, trailing text such as "3x" and numbers out of range; strtol
            // clamps an overflowing one, so it fails the range test too.
            if (end == optarg || *end || n < passes_min || n > passes_max)
                return usage_error("--passes '%s': N is 2 to 6", optarg);
            o->passes = int(n);
            break;
        }
        case opt_exact: o->exact = 1; break;
        case opt_dat: o->dat = optarg; break;
        case opt_json:
            if (!std::strcmp(optarg, "-"))
                return usage_error("%s", "--json -: the report is on standard output already; give --json a file");
            o->json = optarg;
            break;
        case 'q': o->quiet = 1; break;
        case 'v': o->verbose = 1; break;
        // Ends at once: options after it are not looked at, while an error before it has already
        // returned.
        case 'h': print_help(); return exit_trusted;
        case 'V': std::printf("pexaro-dump %s\n", PEXARO_VERSION); return exit_trusted;
        case ':': return usage_error("option '%s' needs a value", argv[optind - 1]);
        default:
            // For an unknown letter optopt holds it, so "-qx" is reported as "-x"; optind may not
            // have moved past a cluster yet. For an unknown long option optopt is 0 and the whole
            // word is named.
            if (optopt > 0 && optopt < 256) {
                const char text[3] = {'-', char(optopt), '\0'};
                return usage_error("unrecognized option '%s'", text);
            }
            return usage_error("unrecognized option '%s'", argv[optind - 1]);
        }
    }
    if (o->verify) {
        // FILE came as the option's own value, so any operand left over is one too many.
        if (optind < argc)
            return usage_error("--verify takes the one FILE: '%s' is one too many", argv[optind]);
        // The header's fields are for a file being written: --verify writes none.
        if (name)
            return usage_error("%s", "--name is for the header of a FILE being read into: --verify writes none");
        if (maker)
            return usage_error("%s", "--maker is for the header of a FILE being read into: --verify writes none");
    } else {
        if (optind == argc)
            return usage_error("%s", "no FILE to read the cartridge into");
        if (optind + 1 < argc)
            return usage_error("one FILE only: '%s' is one too many", argv[optind + 1]);
        o->file = argv[optind];
    }
    // Catches an empty name from either mode, before the extension and the stem are taken from it.
    if (!o->file || !*o->file)
        return usage_error("%s", "the FILE's name is empty");
    if (!o->port)
        o->port = default_port;
    char err[400];
    // This checks the text only; nothing is opened yet. open_port uses the kind it finds without
    // testing for null, so a port must pass here first.
    if (!check_port(o->port, err, sizeof err))
        return usage_error("%s", err);
    if (format) {
        o->format_given = 1;
        if (!parse_format(format, &o->format))
            return usage_error("--format '%s': the formats are lnx and lyx", format);
    } else {
        // Only a final ".lyx" in lower case selects the bare form: "game.lyx" is lyx, while
        // "game.LYX", "game.bin" and "game" are lnx.
        const char* dot = std::strrchr(o->file, '.');
        o->format = dot && !std::strcmp(dot, ".lyx") ? ImageFormat::lyx : ImageFormat::lnx;
    }
    // A bare ROM file has no header for the fields to go into.
    if (!o->verify && o->format == ImageFormat::lyx) {
        const char* chosen = format ? "--format lyx" : ".lyx";
        if (name)
            return usage_error("--name is for the header of a FILE being read into: a bare ROM file (%s) "
                               "has no header", chosen);
        if (maker)
            return usage_error("--maker is for the header of a FILE being read into: a bare ROM file (%s) "
                               "has no header", chosen);
    }
    if (name) {
        if (!take_field(name, o->name, sizeof o->name))
            return usage_error("--name '%s': the header holds at most 32 characters", name);
    } else {
        stem_of(o->file, o->name, sizeof o->name);
    }
    return -1;
}
