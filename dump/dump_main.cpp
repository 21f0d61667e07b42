#include "dump/dump_main.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "cart/analyse.h"
#include "cart/cycle_check.h"
#include "cart/image_file.h"
#include "core/console.h"
#include "core/settings.h"
#include "diag/loopback.h"
#include "dump/dump_report.h"
#include "dump/dump_output.h"
#include "dump/json_report.h"
#include "dump/port_choice.h"
#include "dump/progress.h"
#include "info/report.h"
#include "link/printer_port.h"
#include "link/shift_link.h"
#include "platform/platform.h"

namespace {

// The banks' page sizes as the analysis finds them, and the first bank that
// is bad (data that repeats at no span), or -1; the banks after it are not
// sized.
struct Sizing {
    std::uint16_t size[2] = {0, 0};
    int bad = -1;
};

// 1, or 0 when the port failed.
int size_banks(Sizing* s)
{
    for (int b = 0; b < 2 && s->bad < 0; ++b) {
        int bad = 0;
        s->size[b] = analyse_bank(std::uint16_t(b), read_page_faithful, &bad);
        if (port_failed())
            return 0;
        if (bad) {
            s->size[b] = 0;
            s->bad = b;
        }
    }
    return 1;
}

// The first bank that two sizings saw otherwise, or -1.
int first_difference(const Sizing& a, const Sizing& b)
{
    for (int k = 0; k < 2; ++k)
        if ((a.bad == k) != (b.bad == k) || a.size[k] != b.size[k])
            return k;
    return -1;
}

// The banks sized at the start, into size. A bad bank is sized once more: a
// noisy link reads one now and then, a bad cartridge every time. -1 to go on,
// or the status to end with.
int size_at_start(std::uint16_t size[2])
{
    Sizing first;
    if (!size_banks(&first))
        return exit_no_port;
    if (first.bad < 0) {
        size[0] = first.size[0];
        size[1] = first.size[1];
        return -1;
    }
    Sizing again;
    if (!size_banks(&again))
        return exit_no_port;
    const int differs = first_difference(first, again);
    if (differs >= 0)
        tell("the size analysis read bank %d differently twice: a noisy link or a loose cartridge - check "
             "the cable and reseat the cartridge; nothing was written\n", differs);
    else
        tell("bank %d: Bad cartridge: its data repeats at no page size - clean the cartridge's contacts and "
             "reseat it (or, if the link is noisy, check the cable); nothing was written\n", first.bad);
    return exit_untrusted;
}

// The cycle the cartridge is read with, and why, into facts. 1, or 0 when
// the port failed on the way.
int choose_cycle(const DumpOptions& o, DumpFacts* f)
{
    if (o.exact) {
        f->cycle = Cycle::faithful;
        f->cycle_why = "--exact asked for it";
        return 1;
    }
    char why[200] = "";
    const int agree = fast_cycle_agrees(f->read.page_size[0], f->read.page_size[1], why, sizeof why);
    if (agree < 0)
        return 0;
    if (agree) {
        f->cycle = Cycle::fast;
        f->cycle_why = "the sample pages read the same with both cycles";
        return 1;
    }
    f->cycle = Cycle::faithful;
    // The report names the page; the whole reason stands on standard error.
    f->cycle_why = std::string("the fast cycle misread ") + std::string(why, std::strcspn(why, ":")) +
                   " (see above)";
    tell("the fast cycle misread a sample page, %s; reading with the faithful cycle\n", why);
    return 1;
}

double accesses_per_byte(Cycle cycle, int pair, const std::uint16_t size[2])
{
    std::uint64_t accesses = 0;
    if (pair)
        accesses = pages_per_bank * std::uint64_t(page_pair_program_accesses(size[0]));
    for (int b = 0; b < 2 && !pair; ++b)
        if (size[b])
            accesses += pages_per_bank * std::uint64_t(page_program_accesses(cycle, std::uint16_t(b), size[b]));
    const std::uint64_t bytes = cartridge_bytes(size);
    return bytes ? double(accesses) / double(bytes) : 0;
}

// The sums of the header's head_size bytes, then both banks' data.
int hash_bytes(const DumpRead& r, const ImageHeader& header, std::size_t head_size, Digests* out)
{
    HashRun run;
    run.add(reinterpret_cast<const std::uint8_t*>(&header), head_size);
    for (const std::vector<std::uint8_t>& bank : r.data)
        run.add(bank.data(), bank.size());
    return run.finish(out);
}

// The sums of the data, and of the file as it is written; none when the
// hash library failed.
void hash_dump(const DumpOptions& o, const ImageHeader& header, DumpFacts* f)
{
    f->hashed = hash_bytes(f->read, header, 0, &f->data);
    if (f->hashed && o.format == ImageFormat::lyx)
        f->file = f->data;  // no header: the file is the data
    else if (f->hashed)
        f->hashed = hash_bytes(f->read, header, sizeof header, &f->file);
    if (!f->hashed)
        f->failures.push_back("the hash library failed: no sums");
}

// A bank's size as the report gives it.
std::string size_text(std::uint16_t page_size)
{
    return page_size ? std::to_string(page_size / 4) + "K" : "absent";
}

// What differs between the banks at the start and at the end of the read
// (bad: the bank that read as a bad cartridge at the end, or -1); empty
// when nothing does.
std::string banks_changed(const std::uint16_t before[2], const std::uint16_t after[2], int bad)
{
    for (int b = 0; b < 2; ++b) {
        if (bad != b && after[b] == before[b])
            continue;
        return "bank " + std::to_string(b) + " was " + size_text(before[b]) + " at the start and " +
               (bad == b ? "a bad cartridge" : size_text(after[b])) +
               " at the end: the cartridge was pulled out or moved, or the link is noisy";
    }
    return "";
}

// The files the run reads or writes besides FILE, as far as they can be
// checked before the minutes of reading: 1, or 0 after a line on standard
// error.
int files_ready(const DumpOptions& o)
{
    if (o.verify && access(o.file, R_OK) != 0) {
        tell("%s: %s\n", o.file, std::strerror(errno));
        return 0;
    }
    OpenFile dat;
    const PlainOpen d = o.dat ? open_plain_file(o.dat, &dat) : PlainOpen::ok;
    if (d != PlainOpen::ok) {
        // No progress line stands yet: the database's own words do.
        DatError e;
        e.error_number = errno;
        report_dat_error(o.dat, d == PlainOpen::cannot_open ? DatStatus::cannot_open : DatStatus::not_regular, e,
                         "pexaro-dump");
        return 0;
    }
    if (o.json && !json_writable(o.json)) {
        tell("%s: cannot write the JSON report: %s\n", o.json, std::strerror(errno));
        return 0;
    }
    return 1;
}

int run(const DumpOptions& o)
{
    if (!files_ready(o))
        return exit_untrusted;
    int bad_usage = 0;
    std::unique_ptr<PortDevice> port = open_port(o.port, &bad_usage);
    if (!port && bad_usage) {
        try_help();
        return exit_usage;
    }
    if (!port)
        return exit_no_port;
    attach_device(port.get());
    struct Detach {
        ~Detach() { attach_device(nullptr); }
    } detach;

    const Clock::time_point start = Clock::now();
    if (!init_printer_port(1)) {
        tell("%s: no printer port there\n", o.port);
        return exit_no_port;
    }
    if (!loopback_test()) {
        if (!port_failed())
            tell("the box did not pass its loopback self-test on %s - check that it is plugged in "
                 "and powered, and the cable\n", o.port);
        return exit_no_port;
    }

    DumpFacts f;
    f.options = &o;
    const int sized = size_at_start(f.read.page_size);
    if (sized >= 0)
        return sized;
    if (!f.read.page_size[0] && !f.read.page_size[1]) {
        tell("no cartridge: both banks read absent - is one in the slot?\n");
        return exit_untrusted;
    }
    // Before the minutes of reading: a FILE that cannot be written stops
    // the run now.
    DumpOutput output;
    if (!o.verify && !output.open(o.file))
        return exit_untrusted;
    if (!choose_cycle(o, &f))
        return exit_no_port;
    // Banks of one page size read both at once: the sample pages were read
    // that way too.
    const std::uint16_t* size = f.read.page_size;
    f.pair = f.cycle == Cycle::fast && size[0] && size[0] == size[1];
    f.accesses_per_byte = accesses_per_byte(f.cycle, f.pair, size);

    ReadPlan plan{f.cycle, f.pair, o.passes, o.verbose, start};
    if (!read_with_consensus(plan, &f.read))
        return exit_no_port;
    // A cartridge pulled or shifted in mid-read leaves consistent but wrong
    // reads behind: the banks must still be what they were at the start.
    Sizing after;
    if (!size_banks(&after))
        return exit_no_port;
    f.seconds = seconds_since(start);
    progress_clear();
    const std::string changed = banks_changed(f.read.page_size, after.size, after.bad);
    if (!changed.empty())
        f.problems.push_back(changed);
    if (!f.read.unstable.empty())
        f.problems.push_back(std::to_string(f.read.unstable.size()) + " byte" +
                             (f.read.unstable.size() == 1 ? "" : "s") + " never settled in " +
                             std::to_string(reads_max) +
                             " reads: the image holds the value read most often (where values tie, the "
                             "one read first)");

    ImageHeader header;
    build_image_header(&header, o.name, o.maker, f.read.page_size[0], f.read.page_size[1]);
    hash_dump(o, header, &f);

    if (o.dat) {
        DatError error;
        // Bare ROM data has one form, the data: no entry is found twice.
        DatQuery query{o.format == ImageFormat::lyx ? nullptr : &f.file, &f.data, {}};
        const DatStatus s = look_up_dat(o.dat, &query, 1, &f.dat_counts, &error);
        if (s != DatStatus::ok) {
            report_dat_error(o.dat, s, error, "pexaro-dump");
            f.failures.push_back(std::string("the database ") + o.dat + " could not be read");
        } else {
            f.looked_up = 1;
            f.lookup = query.lookup;
        }
    }

    quiet_mode = 0;
    if (o.verify) {
        print_report(f);
        const int same = compare_with_file(o.file, o.format, o.format_given, &f);
        if (same < 0)
            f.problems.push_back(std::string(o.file) + " could not be read");
        else if (!same)
            f.problems.push_back(std::string("the cartridge differs from ") + o.file);
    } else {
        // A cartridge that moved gives no image: an earlier one stays.
        if (changed.empty())
            f.image_file = output.write(o, header, f.read, f.problems.empty());
        else
            output.discard();
        f.write_failed = changed.empty() && f.image_file.empty();
        // A trusted read whose file failed still stands: only the file is lost.
        if (f.write_failed && f.problems.empty())
            f.failures.push_back(std::string(o.file) + " could not be written (see above)");
        else if (f.image_file.empty())
            f.problems.push_back(std::string(o.file) + " was not written");
        else if (f.image_file != o.file)
            f.problems.push_back(std::string(o.file) + " was kept as it was; this read's image is " +
                                 f.image_file);
        print_report(f);
    }
    // The JSON holds every fact but its own failure, which the result says.
    if (o.json && !write_json_report(o.json, f)) {
        tell("%s: cannot write the JSON report: %s\n", o.json, std::strerror(errno));
        f.failures.push_back(std::string("the JSON report ") + o.json + " could not be written");
    }
    print_result(f);
    console_flush();
    return f.problems.empty() && f.failures.empty() ? exit_trusted : exit_untrusted;
}

}  // namespace

int dump_main(int argc, char** argv)
{
    reset_settings();
    reset_link();
    DumpOptions o;
    const int status = parse_dump_options(argc, argv, &o);
    if (status >= 0)
        return status;
    // pexaro's own lines (the loopback's, the analysis's) are not this
    // program's: they stay unsaid, and the report says what it found.
    quiet_mode = 1;
    progress_start(!o.quiet);
    const int result = run(o);
    progress_clear();
    console_flush();
    return result;
}
