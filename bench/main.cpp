// pexaro_bench: what the host's layers and the emulated box spend on each
// port access, the memory of a whole READ, the pace of the debug trace, and
// the memory of a database look-up.
// Prints one name=value line per figure; exits 1 when a run went wrong.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/pexaro_main.h"
#include "bench/child_run.h"
#include "bench/dat_memory.h"
#include "bench/port_stream.h"
#include "platform/device.h"
#include "sim/box.h"
#include "sim/cartridge.h"
#include "tests/test_support.h"

namespace {

// Rounds of one READ through the stack and a few replays, interleaved so
// that a busy moment of the machine falls on both; the best of each counts.
constexpr int rounds = 3;
constexpr int replays_per_round = 3;
// A real printer port on the ISA bus takes about this long per access.
constexpr double hw_seconds_per_access = 1e-6;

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
    double stack_ns = 0, box_ns = 0;
    unsigned long stack_accesses = 0, cart_bytes = 0;
};

int measure_speed(const TempDir& dir, const Cartridge& cart1m, const Cartridge& cart64k, Speed& s)
{
    // The accesses of a READ of 64 KiB, for the box to replay alone.
    PortStream stream;
    {
        Box box(cart64k, bench_setup());
        record_into(box, stream);
        if (!run_pexaro(box, quiet_read(dir.file("record.lnx"))) || stream.foreign)
            return failed("the READ of 64 KiB could not be recorded");
    }
    // The READ of 512 + 512 KiB once untimed, counting its cartridge bytes.
    PortStream counted;
    counted.keep = 0;
    {
        Box box(cart1m, bench_setup());
        record_into(box, counted);
        if (!run_pexaro(box, quiet_read(dir.file("count.lnx"))) || counted.cart_bytes == 0)
            return failed("the READ of 1 MiB failed");
        s.stack_accesses = box.accesses();
        s.cart_bytes = counted.cart_bytes;
    }

    double stack_best = 0, box_best = 0;
    for (int round = 0; round < rounds; ++round) {
        Box box(cart1m, bench_setup());
        double t = 0;
        if (!run_pexaro(box, quiet_read(dir.file("stack.lnx")), &t) || box.accesses() != s.stack_accesses)
            return failed("a timed READ of 1 MiB differs from the counted one");
        if (round == 0 || t < stack_best)
            stack_best = t;
        for (int i = 0; i < replays_per_round; ++i) {
            Box alone(cart64k, bench_setup());
            const double t0 = thread_seconds();
            const unsigned long sum = replay(alone, stream);
            t = thread_seconds() - t0;
            if (sum != stream.status_sum || alone.violations() != 0)
                return failed("the replay differs from the recorded READ");
            if ((round == 0 && i == 0) || t < box_best)
                box_best = t;
        }
    }
    s.stack_ns = stack_best * 1e9 / double(s.stack_accesses);
    s.box_ns = box_best * 1e9 / double(stream.accesses.size());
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
    const Cartridge cart64k = cartridge(std::move(rom64k));
    const Cartridge cart1m = cartridge(std::move(rom0), std::move(rom1));

    Speed s;
    Memory m;
    DatMemory d;
    if (!measure_speed(dir, cart1m, cart64k, s) || !measure_children(launcher, dir, m) ||
        !measure_dat(launcher, dir, d))
        return 1;

    std::printf("stack_ns_per_access=%.3f\n", s.stack_ns);
    std::printf("box_ns_per_access=%.3f\n", s.box_ns);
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
    std::printf("dat_peak_rss_kib_50m=%ld\n", d.peak_kib_50m);
    std::printf("dat_peak_rss_kib_200m=%ld\n", d.peak_kib_200m);
    std::printf("dat_lookup_s_200m=%.2f\n", d.seconds_200m);
    return 0;
}
