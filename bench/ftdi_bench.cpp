// pexaro_ftdi_bench: the USB adapter port's figures, counted on the stand-in
// for libftdi: round trips a page and USB bytes a cartridge byte (the port
// linked with the stand-in in place of the real library), and the projected
// time of pexaro-dump's whole job on a 1 MiB cartridge (the unmodified
// program with the stand-in loaded under it). Prints one name=value line per
// figure; exits 1 when a run went wrong.
//
// The projection, not a measurement. The chip takes the next USB packet in
// while its MPSSE works through the last one, so a job costs the longer of
// its accesses at the pace and its USB bytes at the chip's transfer rate,
// plus its round trips. FTDI gives the FT232H's USB 2.0 high-speed
// transfers as up to 40 MB/s; how long the MPSSE spends on one command it does
// not publish, so the paced figure counts the pace alone (a floor: each access
// takes its command's time on top) and the unpaced one the USB rate alone. A
// round trip is taken as 1 ms (the latency timer's least setting; a
// high-speed microframe is 125 us).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "link/page_program.h"
#include "link/printer_port.h"
#include "platform/device.h"
#include "platform/ftdi_port.h"
#include "tests/test_support.h"

namespace {

constexpr double usb_bytes_per_s = 40e6;
constexpr double round_trip_s = 1e-3;
constexpr int pages = 8;
constexpr std::uint16_t page_size = 2048;


// The account of a run: start-up, then `count` pages of bank 0 through the cycle.
std::map<std::string, long> run(const TempDir& dir, const char* settings, Cycle cycle, int count, int* ok)
{
    std::unique_ptr<PortDevice> port = open_ftdi_port(settings);
    if (!port) {
        *ok = 0;
        return {};
    }
    attach_device(port.get());
    reset_link();
    *ok &= init_printer_port(1);
    std::vector<std::uint8_t> bytes(page_size);
    for (int p = 0; p < count; ++p)
        *ok &= read_page_program(cycle, 0, std::uint8_t(p), page_size, bytes.data());
    attach_device(nullptr);
    reset_link();
    port.reset();
    return read_account(dir.file("account"));
}

struct PerPage {
    double round_trips, usb_bytes;
};

PerPage per_page(const TempDir& dir, const char* settings, Cycle cycle, int* ok)
{
    // The start-up's writes go with the first page: both runs have one.
    std::map<std::string, long> base = run(dir, settings, cycle, 1, ok);
    std::map<std::string, long> with = run(dir, settings, cycle, 1 + pages, ok);
    *ok &= with["violations"] == 0;
    auto diff = [&](const char* k) { return double(with[k] - base[k]) / pages; };
    return {diff("box_buffers"), diff("usb_out") + diff("usb_in")};
}

struct Job {
    double seconds;  // projected
    long round_trips;
};

// pexaro-dump's whole job on the 512K + 512K cartridge of bank0.rom and
// bank1.rom (loopback check, analysis, sample pages, read and verification),
// projected from the stand-in's account of it.
Job dump_job(const TempDir& dir, const char* port, std::vector<std::string> options, int* ok)
{
    options.insert(options.end(), {"-q", "-p", port, "dump.lnx"});
    setenv("LD_PRELOAD", PEXARO_FTDI_STAND_IN_PATH, 1);
    RunResult r = run_program(PEXARO_DUMP_PATH, options, "", dir.path());
    unsetenv("LD_PRELOAD");
    std::map<std::string, long> a = read_account(dir.file("account"));
    *ok &= r.status == 0 && a["violations"] == 0;
    const double pace_s = !std::strcmp(port, "ftdi") ? 1.0 / ftdi_default_rate : 0;
    const double accesses = double(a["box_writes"] + a["box_reads"]);
    const double usb = double(a["usb_out"] + a["usb_in"]);
    return {std::max(accesses * pace_s, usb / usb_bytes_per_s) + double(a["round_trips"]) * round_trip_s,
            a["round_trips"]};
}

}  // namespace

int main()
{
    TempDir dir;
    write_file(dir.file("bank0.rom"), random_rom(page_size, 1));
    write_file(dir.file("bank1.rom"), random_rom(page_size, 2));
    setenv("PEXARO_STAND_IN_BANK0", dir.file("bank0.rom").c_str(), 1);
    setenv("PEXARO_STAND_IN_BANK1", dir.file("bank1.rom").c_str(), 1);
    setenv("PEXARO_FTDI_STAND_IN_LOG", dir.file("account").c_str(), 1);
    int ok = 1;
    const PerPage fast = per_page(dir, "", Cycle::fast, &ok);
    const PerPage faithful = per_page(dir, "", Cycle::faithful, &ok);
    const PerPage fast_max = per_page(dir, "rate=max", Cycle::fast, &ok);
    const Job fast_job = dump_job(dir, "ftdi", {}, &ok);
    const Job faithful_job = dump_job(dir, "ftdi", {"--exact"}, &ok);
    const Job unpaced_job = dump_job(dir, "ftdi:rate=max", {}, &ok);
    if (!ok) {
        std::fprintf(stderr, "pexaro_ftdi_bench: a page through the stand-in failed\n");
        return 1;
    }
    std::printf("ftdi_round_trips_per_page=%.3f\n", fast.round_trips);
    std::printf("ftdi_usb_bytes_per_cart_byte_fast=%.2f\n", fast.usb_bytes / page_size);
    std::printf("ftdi_usb_bytes_per_cart_byte_faithful=%.2f\n", faithful.usb_bytes / page_size);
    std::printf("ftdi_usb_bytes_per_cart_byte_fast_unpaced=%.2f\n", fast_max.usb_bytes / page_size);
    std::printf("ftdi_round_trips_1m=%ld\n", fast_job.round_trips);
    std::printf("ftdi_projected_s_1m_fast=%.1f\n", fast_job.seconds);
    std::printf("ftdi_projected_s_1m_faithful=%.1f\n", faithful_job.seconds);
    std::printf("ftdi_projected_s_1m_fast_unpaced=%.1f\n", unpaced_job.seconds);
    return 0;
}
