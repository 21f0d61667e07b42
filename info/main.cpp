// pexaro-info: what an image file holds, whether a database knows it, and
// what two dumps of one cartridge say when they differ. Exit status 0 when
// every file was read (and matched, or compared identical), 1 otherwise,
// 2 for bad usage.
#include <cstring>
#include <vector>

#include "core/console.h"
#include "info/compare_report.h"
#include "info/dat.h"
#include "info/diagnose.h"
#include "info/report.h"
#include "info/scan.h"

namespace {

constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

void print_help()
{
    say("Usage: pexaro-info [--dat FILE] IMAGE...\n"
        "       pexaro-info [--list] --compare IMAGE_A IMAGE_B\n"
        "\n"
        "For each image: its header, its length against the header's, and the CRC32,\n"
        "MD5 and SHA-1 of the whole file and of the data without the header. Bare ROM\n"
        "data (the .lyx form, without the header) is taken too: its length and sums.\n"
        "\n"
        "  --dat FILE   look each image up in a Logiqx XML database, by size and SHA-1\n"
        "               (CRC32 where an entry has no SHA-1), in either form\n"
        "  --compare    two dumps of one cartridge: the differing bytes of each bank and\n"
        "               what their pattern says about the box or the cartridge\n"
        "  --list       with --compare, every differing byte\n"
        "  --help       this text\n"
        "  --version    the version\n"
        "\n"
        "Exit status: 0 when every file was read (and matched, or compared identical),\n"
        "1 otherwise, 2 for bad usage.\n");
}

// With an arg the text ends in it, quoted: unknown option '-x'. Without one, the last three pieces
// are empty strings.
int usage_error(const char* what, const char* arg)
{
    complain("pexaro-info: %s%s%s%s\nTry 'pexaro-info --help' for more information.\n", what, arg ? " '" : "",
             arg ? arg : "", arg ? "'" : "");
    return exit_usage;
}

// The pointers lead into argv and nothing is copied. A null dat means that no look-up was asked
// for.
struct Options {
    const char* dat = nullptr;
    int compare = 0;
    int list = 0;
    std::vector<const char*> files;
};

// -1 when the command line is sound, else the exit status to end with.
int parse(int argc, char** argv, Options* o)
{
    int files_only = 0;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // A lone "-" and an empty argument count as file names, and so does everything after "--".
        if (files_only || a[0] != '-' || a[1] == 0) {
            o->files.push_back(a);
        } else if (std::strcmp(a, "--") == 0) {
            files_only = 1;
        } else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            // Help and version end the parse at once, so later arguments are not checked, but an
            // error earlier on the line is reported first.
            print_help();
            return exit_ok;
        } else if (std::strcmp(a, "--version") == 0) {
            say("pexaro-info %s\n", PEXARO_VERSION);
            return exit_ok;
        } else if (std::strcmp(a, "--dat") == 0) {
            // The next argument is taken as the file name whatever it looks like, even with a
            // leading dash; only the end of the line is an error.
            if (++i == argc)
                return usage_error("--dat needs a database file", nullptr);
            o->dat = argv[i];
        } else if (std::strncmp(a, "--dat=", 6) == 0) {
            o->dat = a + 6;
        } else if (std::strcmp(a, "--compare") == 0) {
            o->compare = 1;
        } else if (std::strcmp(a, "--list") == 0) {
            o->list = 1;
        } else {
            return usage_error("unknown option", a);
        }
    }
    // The combinations are judged after the whole line is read, so that options and files may come
    // in any order.
    if (o->compare && o->dat)
        return usage_error("--compare and --dat do not go together", nullptr);
    if (o->list && !o->compare)
        return usage_error("--list goes with --compare", nullptr);
    if (o->compare && o->files.size() != 2)
        return usage_error("--compare takes two image files", nullptr);
    if (o->files.empty())
        return usage_error("no image file given", nullptr);
    // Outside the exit statuses 0 to 2, so main can tell "go on" from "stop with success", as
    // after --help.
    return -1;
}

int compare(const Options& o)
{
    // Static storage keeps the object off the stack; one is enough, as main calls this function at
    // most once.
    static Comparison c;
    ListContext list{{o.files[0], o.files[1]}};
    int failed = 0;
    // Without --list the callback is null, and the context is handed over unused.
    ImageStatus s = compare_images(o.files[0], o.files[1], &c, &failed,
                                   o.list ? report_difference : nullptr, &list);
    if (s != ImageStatus::ok) {
        report_compare_error(o.files.data(), c, s, failed);
        return exit_failed;
    }
    // findings_max is the bound that diagnose() promises to keep, so the array cannot overflow.
    Finding findings[findings_max];
    int n = diagnose(c, findings);
    return report_comparison(o.files[0], o.files[1], c, findings, n) ? exit_ok : exit_failed;
}

int inspect(const Options& o)
{
    // The images first, then one pass over the database for all of them: a
    // database that cannot be used is the only thing said.
    std::vector<ImageScan> scans(o.files.size());
    // statuses and scans run parallel to o.files, while queries has entries only for images that
    // were read. Each query points into scans, which therefore must keep its size from here on: a
    // reallocation would leave the pointers dangling.
    std::vector<ImageStatus> statuses(o.files.size());
    std::vector<DatQuery> queries;
    for (std::size_t i = 0; i < o.files.size(); ++i) {
        statuses[i] = scan_image(o.files[i], &scans[i], 1);
        // Bare ROM data is looked up as the headerless form it is, once.
        if (statuses[i] == ImageStatus::ok)
            queries.push_back(DatQuery{scans[i].start.bare ? nullptr : &scans[i].whole,
                                       &scans[i].data, {}});
    }
    DatCounts counts;
    if (o.dat) {
        DatError error;
        // This runs even when no image could be read and queries is empty, so an unusable database
        // is still reported.
        DatStatus s = look_up_dat(o.dat, queries.data(), queries.size(), &counts, &error);
        if (s != DatStatus::ok) {
            report_dat_error(o.dat, s, error);
            return exit_failed;
        }
    }
    int status = exit_ok;
    // q walks queries, which skips unread images. With files A, B and C where B fails, A has query
    // 0 and C has query 1; the continue below leaves q alone for B.
    std::size_t q = 0;
    for (std::size_t i = 0; i < o.files.size(); ++i) {
        if (statuses[i] != ImageStatus::ok) {
            report_image_error(o.files[i], statuses[i], scans[i].start);
            status = exit_failed;
            continue;
        }
        if (i > 0)
            say("\n");
        // A short image sets the failed status but is still looked up, and the files after it are
        // still reported.
        if (!report_image(o.files[i], scans[i]))
            status = exit_failed;
        if (o.dat && !report_lookup(o.dat, counts, queries[q].lookup))
            status = exit_failed;
        ++q;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    int status = parse(argc, argv, &o);
    if (status < 0)
        status = o.compare ? compare(o) : inspect(o);
    // Help, usage errors and both modes all come through here, so the console is flushed before
    // the status is returned.
    console_flush();
    return status;
}
