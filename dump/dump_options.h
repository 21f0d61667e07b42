#pragma once
// pexaro-dump's command line:
//   pexaro-dump [OPTIONS] FILE            read the cartridge into FILE
//   pexaro-dump [OPTIONS] --verify FILE   compare the cartridge with FILE
enum class ImageFormat { lnx, lyx };

constexpr int passes_min = 2;  // the read, then a verification against it
constexpr int reads_max = 8;   // a page that differs is read up to this often
// A page that differs in the last pass still has two reads left to settle.
constexpr int passes_max = reads_max - 2;

struct DumpOptions {
    const char* port = nullptr;  // -p: ppdev:..., direct:..., sim[:...]
    const char* file = nullptr;  // the image to write, or with verify to compare with
    int verify = 0;
    char name[33] = "";   // the header's name: FILE's stem by default
    char maker[17] = "";
    ImageFormat format = ImageFormat::lnx;
    int format_given = 0; // --format said it; otherwise the extension (or with --verify the content)
    int passes = passes_min;
    int exact = 0;        // the faithful cycle throughout
    const char* dat = nullptr;
    const char* json = nullptr;
    int quiet = 0;        // no progress line
    int verbose = 0;      // each page read again, as it happens
};

constexpr int exit_trusted = 0;
constexpr int exit_untrusted = 1;
constexpr int exit_usage = 2;
constexpr int exit_no_port = 3;

// -1 when the run goes ahead with the options; otherwise the exit status to
// end with: 0 after --help or --version, 2 after a usage error on stderr.
int parse_dump_options(int argc, char** argv, DumpOptions* options);

// The line after a usage error said elsewhere: where to read the usage.
void try_help();
