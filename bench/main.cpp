// pexaro_bench: what the host's layers and the emulated box spend on each
// port access, the memory of a whole READ, the pace of the debug trace, and
// what pexaro-dump's fast cycle saves, and the memory of a database look-up.
// Prints one name=value line per figure; exits 1 when a run went wrong.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/pexaro_main.h"
#include "cart/analyse.h"
#include "cart/cycle_check.h"
#include "core/settings.h"
#include "diag/loopback.h"
#include "link/page_program.h"
#include "link/printer_port.h"
#include "bench/child_run.h"
#include "bench/dat_memory.h"
#include "bench/port_stream.h"
#include "platform/device.h"
#include "sim/box.h"
#include "sim/cartridge.h"
#include "tests/test_support.h"

namespace {

// Rounds of one READ through the stack and its replay on the box alone,
// interleaved so that a busy moment of the machine falls on both; the best
// of each counts. The same for the paired whole-process runs.
constexpr int rounds = 3;
// A real printer port on the ISA bus takes about this long per access;
// through ppdev, a system call per access, about this.
constexpr double hw_seconds_per_access = 1e-6;
constexpr double ppdev_seconds_per_access = 2.8e-6;

// The time this thread has run: a run the machine's other work preempts
// does not count the wait.
double thread_seconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

BoxSetup bench_setup()
{
    BoxSetup setup;
    setup.exit_on_violation = 0;  // counted, and the run is failed
    return setup;
}

// pexaro's whole command line in this process, box behind the seam: 1 when
// it succeeded without a protocol violation. *seconds gets its time.
int run_pexaro(Box& box, std::vector<std::string> args, double* seconds = nullptr)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    attach_device(&box);
    const double t0 = thread_seconds();
    const int status = pexaro_main(int(argv.size() - 1), argv.data());
    const double t1 = thread_seconds();
    attach_device(nullptr);
    if (seconds)
        *seconds = t1 - t0;
    return status == 1 && box.violations() == 0;
}

std::vector<std::string> quiet_read(const std::string& image)
{
    return {"pexaro", "-q", "read", image, "BENCH", "SYNTHETIC"};
}

Cartridge cartridge(std::vector<std::uint8_t> rom0, std::vector<std::uint8_t> rom1 = {})
{
    Cartridge cart;
    make_cartridge(cart, std::move(rom0), std::move(rom1));
    return cart;
}

int failed(const char* what)
{
    std::fprintf(stderr, "pexaro_bench: %s\n", what);
    return 0;
}

long count_lines(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    long lines = 0;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        for (std::size_t i = 0; i < n; ++i)
            lines += buf[i] == '\n';
    std::fclose(f);
    return lines;
}

struct Speed {
    double stack_ns = 0, box_ns = 0, loop_ns = 0;
    unsigned long stack_accesses = 0, cart_bytes = 0;
};

// The stack's READ of 1 MiB with verification, and the box alone replaying
// the very accesses of that READ. The replay's walk over the stream is timed
// by itself and stated beside it, not taken off: inside the replay the
// processor overlaps much of it with the box's own work.
int measure_speed(const TempDir& dir, const Cartridge& cart1m, Speed& s)
{
    PortStream stream;
    {
        Box box(cart1m, bench_setup());
        record_into(box, stream);
        if (!run_pexaro(box, quiet_read(dir.file("record.lnx"))) || stream.foreign || stream.cart_bytes == 0)
            return failed("the READ of 1 MiB could not be recorded");
        s.stack_accesses = box.accesses();
        s.cart_bytes = stream.cart_bytes;
    }

    double stack_best = 0, box_best = 0, loop_best = 0;
    for (int round = 0; round < rounds; ++round) {
        Box box(cart1m, bench_setup());
        double t = 0;
        if (!run_pexaro(box, quiet_read(dir.file("stack.lnx")), &t) || box.accesses() != s.stack_accesses)
            return failed("a timed READ of 1 MiB differs from the recorded one");
        if (round == 0 || t < stack_best)
            stack_best = t;

        Box alone(cart1m, bench_setup());
        double t0 = thread_seconds();
        const unsigned long sum = replay(alone, stream);
        t = thread_seconds() - t0;
        if (sum != stream.status_sum || alone.violations() != 0)
            return failed("the replay differs from the recorded READ");
        if (round == 0 || t < box_best)
            box_best = t;

        t0 = thread_seconds();
        walk(stream);
        t = thread_seconds() - t0;
        if (round == 0 || t < loop_best)
            loop_best = t;
    }
    const double n = double(stream.accesses.size());
    s.stack_ns = stack_best * 1e9 / double(s.stack_accesses);
    s.loop_ns = loop_best * 1e9 / n;
    s.box_ns = box_best * 1e9 / n;
    return 1;
}

// What pexaro-dump asks of the port on a sound box, run here in-process on
// its own layers: the loopback check, both banks sized through faithful page
// programs, the sample-page check, and two passes of every page with the
// fast cycle (the read and its verification), a page of both banks at once
// as pexaro-dump reads banks of one page size.
struct DumpWork {
    unsigned long accesses = 0;       // the whole job
    unsigned long pass_accesses = 0;  // one of its passes
    unsigned long cart_bytes = 0;     // in one pass
    unsigned long bank_accesses = 0;  // one pass bank by bank, as for banks of two page sizes
};

int measure_dump_work(const Cartridge& cart1m, DumpWork& w)
{
    Box box(cart1m, bench_setup());
    attach_device(&box);
    reset_settings();
    reset_link();
    quiet_mode = 1;
    int ok = init_printer_port(1) && loopback_test();
    std::uint16_t size[2] = {0, 0};
    for (std::uint16_t bank = 0; ok && bank < 2; ++bank)
        ok = (size[bank] = analyse_bank(bank, read_page_faithful)) != 0;
    char why[200];
    ok = ok && size[0] == size[1] && fast_cycle_agrees(size[0], size[1], why, sizeof why) == 1;
    static std::uint8_t page[page_program_max_count], other[page_program_max_count];
    for (int pass = 0; ok && pass < 2; ++pass) {
        const unsigned long before = box.accesses();
        for (int p = 0; ok && p < 256; ++p)
            ok = read_page_pair_program(std::uint8_t(p), size[0], page, other);
        w.pass_accesses = box.accesses() - before;
    }
    w.accesses = box.accesses();
    w.cart_bytes = 256ul * (size[0] + size[1]);
    const unsigned long before = box.accesses();
    for (std::uint16_t bank = 0; bank < 2; ++bank)
        for (int p = 0; ok && p < 256; ++p)
            ok = read_page_program(Cycle::fast, bank, std::uint8_t(p), size[bank], page);
    w.bank_accesses = box.accesses() - before;
    attach_device(nullptr);
    reset_settings();
    if (!ok || box.violations() != 0)
        return failed("the dump's port work on the 1 MiB cartridge failed");
    return 1;
}

// pexaro-dump reading and verifying the 512 KiB + 512 KiB cartridge, over
// pexaro-sim's READ with verification of the same, both as a user starts
// them; paired round by round, the best of each.
int measure_dump_vs_read(Launcher& launcher, const TempDir& dir, double* ratio)
{
    const std::string rom0 = dir.file("bank0.rom"), rom1 = dir.file("bank1.rom");
    double dump_best = 0, read_best = 0;
    for (int round = 0; round < rounds; ++round) {
        const ChildRun dump = launcher.run(
            PEXARO_DUMP_PATH, {"-q", "-p", "sim:bank0=" + rom0 + ",bank1=" + rom1, dir.file("dump.lnx")},
            "/dev/null", false);
        const ChildRun read = launcher.run(
            PEXARO_SIM_PATH, {"--bank0", rom0, "--bank1", rom1, "--", "-q", "read", dir.file("read.lnx"), "BENCH",
                              "SYNTHETIC"},
            "/dev/null", false);
        if (dump.status != 0 || read.status != 1)
            return failed("a run of pexaro-dump or pexaro-sim failed");
        if (read_file(dir.file("dump.lnx")).size() != read_file(dir.file("read.lnx")).size())
            return failed("pexaro-dump and pexaro-sim wrote images of different sizes");
        if (round == 0 || dump.seconds < dump_best)
            dump_best = dump.seconds;
        if (round == 0 || read.seconds < read_best)
            read_best = read.seconds;
    }
    *ratio = dump_best / read_best;
    return 1;
}

struct Memory {
    long tool_64k = 0, tool_1m = 0;          // the whole process less the box's cartridge
    long whole_64k = 0, whole_1m = 0;        // exact peaks
    long rusage_64k = 0, rusage_1m = 0;      // getrusage's
    long box_64k = 0, box_1m = 0;            // what holding the cartridge costs the box
    double debug_lines_per_s = 0;
};

// pexaro-sim as a user runs it: memory of a READ with verification, and the
// debug trace of a READ into a file.
int measure_children(Launcher& launcher, const TempDir& dir, Memory& m)
{
    const std::string rom64k = dir.file("64k.rom"), rom0 = dir.file("bank0.rom"), rom1 = dir.file("bank1.rom");
    const std::vector<std::string> box64k = {"--bank0", rom64k};
    const std::vector<std::string> box1m = {"--bank0", rom0, "--bank1", rom1};
    auto sim = [&](std::vector<std::string> args, const std::vector<std::string>& tool, bool traced,
                   const std::string& out) {
        args.push_back("--");
        args.insert(args.end(), tool.begin(), tool.end());
        return launcher.run(PEXARO_SIM_PATH, args, out, traced);
    };
    const std::vector<std::string> loopback = {"-q", "test", "loopback"};
    const ChildRun read64k = sim(box64k, {"-q", "read", dir.file("64k.lnx"), "BENCH", "SYNTHETIC"}, true, "/dev/null");
    const ChildRun read1m = sim(box1m, {"-q", "read", dir.file("1m.lnx"), "BENCH", "SYNTHETIC"}, true, "/dev/null");
    // What the box needs to hold each cartridge, its loading included:
    // pexaro-sim with it, through a run that reads none of it, beside an
    // empty box through the same run.
    const ChildRun held64k = sim(box64k, loopback, true, "/dev/null");
    const ChildRun held1m = sim(box1m, loopback, true, "/dev/null");
    const ChildRun empty = sim({"--no-cart"}, loopback, true, "/dev/null");
    const std::string debug_out = dir.file("debug.txt");
    const ChildRun debug = sim(box64k, {"-d", "read", dir.file("debug.lnx"), "BENCH", "SYNTHETIC"}, false, debug_out);
    for (const ChildRun* r : {&read64k, &read1m, &held64k, &held1m, &empty, &debug})
        if (r->status != 1)
            return failed("a run of pexaro-sim failed");
    if (read64k.rusage_peak_kib <= read64k.launcher_kib || read1m.rusage_peak_kib <= read1m.launcher_kib)
        return failed("a child's ru_maxrss is no more than the launcher's: it is not the child's own");

    m.box_64k = held64k.exact_peak_kib - empty.exact_peak_kib;
    m.box_1m = held1m.exact_peak_kib - empty.exact_peak_kib;
    m.whole_64k = read64k.exact_peak_kib;
    m.whole_1m = read1m.exact_peak_kib;
    m.tool_64k = m.whole_64k - m.box_64k;
    m.tool_1m = m.whole_1m - m.box_1m;
    m.rusage_64k = read64k.rusage_peak_kib;
    m.rusage_1m = read1m.rusage_peak_kib;
    m.debug_lines_per_s = double(count_lines(debug_out)) / debug.seconds;
    return 1;
}

}  // namespace

int main()
{
    Launcher launcher;  // first, while the bench is small
    TempDir dir;
    std::vector<std::uint8_t> rom64k = random_rom(256, 64);
    std::vector<std::uint8_t> rom0 = random_rom(2048, 512), rom1 = random_rom(2048, 1024);
    write_file(dir.file("64k.rom"), rom64k);
    write_file(dir.file("bank0.rom"), rom0);
    write_file(dir.file("bank1.rom"), rom1);
    const Cartridge cart1m = cartridge(std::move(rom0), std::move(rom1));

    Speed s;
    Memory m;
    DumpWork d;
    double dump_vs_read = 0;
    DatMemory dat;
    if (!measure_speed(dir, cart1m, s) || !measure_children(launcher, dir, m) ||
        !measure_dump_work(cart1m, d) || !measure_dump_vs_read(launcher, dir, &dump_vs_read) ||
        !measure_dat(launcher, dir, dat))
        return 1;

    std::printf("stack_ns_per_access=%.3f\n", s.stack_ns);
    std::printf("box_ns_per_access=%.3f\n", s.box_ns);
    std::printf("replay_loop_ns_per_access=%.3f\n", s.loop_ns);
    std::printf("stack_vs_box_ratio=%.3f\n", s.stack_ns / s.box_ns);
    std::printf("accesses_per_cart_byte=%.3f\n", double(s.stack_accesses) / double(s.cart_bytes));
    // The tool's memory: the whole process less what the box needs to hold
    // the cartridge, which on the bench is the cartridge's own chips.
    std::printf("peak_rss_kib_64k=%ld\n", m.tool_64k);
    std::printf("peak_rss_kib_1m=%ld\n", m.tool_1m);
    std::printf("peak_rss_kib_64k_whole=%ld\n", m.whole_64k);
    std::printf("peak_rss_kib_1m_whole=%ld\n", m.whole_1m);
    std::printf("peak_rss_kib_64k_getrusage=%ld\n", m.rusage_64k);
    std::printf("peak_rss_kib_1m_getrusage=%ld\n", m.rusage_1m);
    std::printf("box_cartridge_kib_64k=%ld\n", m.box_64k);
    std::printf("box_cartridge_kib_1m=%ld\n", m.box_1m);
    std::printf("debug_lines_per_s=%.0f\n", m.debug_lines_per_s);
    std::printf("projected_hw_s_1m=%.1f\n", double(s.stack_accesses) * hw_seconds_per_access);
    std::printf("projected_hw_s_1m_2800ns=%.1f\n", double(s.stack_accesses) * ppdev_seconds_per_access);
    std::printf("dump_accesses_per_cart_byte=%.3f\n", double(d.pass_accesses) / double(d.cart_bytes));
    std::printf("dump_bank_by_bank_accesses_per_cart_byte=%.3f\n", double(d.bank_accesses) / double(d.cart_bytes));
    std::printf("projected_hw_s_1m_fast=%.1f\n", double(d.accesses) * hw_seconds_per_access);
    std::printf("projected_hw_s_1m_fast_2800ns=%.1f\n", double(d.accesses) * ppdev_seconds_per_access);
    std::printf("dump_vs_read_time=%.3f\n", dump_vs_read);
    std::printf("dat_peak_rss_kib_50m=%ld\n", dat.peak_kib_50m);
    std::printf("dat_peak_rss_kib_200m=%ld\n", dat.peak_kib_200m);
    std::printf("dat_lookup_s_200m=%.2f\n", dat.seconds_200m);
    return 0;
}
