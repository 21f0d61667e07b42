/*
 * Measures what a look-up in a large database costs pexaro-info. For each of two sizes,
 * measure_dat has write_dat generate a database, runs the program on it once traced for the peak
 * and once untraced for the time, and deletes it before the next.
 */
#include "bench/dat_memory.h"

#include <cstdio>
#include <string>


namespace {

// A Logiqx database of at least mib MiB: games of one rom each, with sums
// of pseudo-random digits, none of them the image's.
int write_dat(const std::string& path, long mib)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fputs("<?xml version=\"1.0\"?>\n<datafile>\n<header><name>bench</name></header>\n", f);
    // A fixed start makes the same database each time; it must not be 0, which the shifts and xors
    // below would leave at 0.
    std::uint64_t x = 0x9e3779b97f4a7c15ull;
    const long target = mib << 20;
    // The size is checked before each game, so the file passes the target by less than one game
    // plus the closing tag.
    for (long n = 0; std::ftell(f) < target; ++n) {
        char sha1[41];
        for (int i = 0; i < 40; ++i) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            sha1[i] = "0123456789abcdef"[x & 15];
        }
        sha1[40] = 0;
        // The size runs through 65600, 131136, 196672 and 262208 as n % 4 goes from 0 to 3.
        std::fprintf(f,
                     "\t<game name=\"Synthetic cartridge %ld\">\n"
                     "\t\t<description>Synthetic cartridge %ld (bench)</description>\n"
                     "\t\t<rom name=\"synthetic %ld.lnx\" size=\"%ld\" crc=\"%08lx\" sha1=\"%s\"/>\n"
                     "\t</game>\n",
                     n, n, n, 65600 + (n % 4) * 65536, (unsigned long)(x >> 32), sha1);
    }
    std::fputs("</datafile>\n", f);
    // fclose writes out what is still buffered, so a full disk may show only here.
    return std::fclose(f) == 0;
}

}  // namespace

int measure_dat(Launcher& launcher, const TempDir& dir, DatMemory& m)
{
    const std::string image = dir.file("dat.lnx");
    write_file(image, image_bytes(0, 0, {}, "", ""));
    long* peaks[2] = {&m.peak_kib_50m, &m.peak_kib_200m};
    const long sizes[2] = {50, 200};
    for (int i = 0; i < 2; ++i) {
        const std::string dat = dir.file("bench.dat");
        if (!write_dat(dat, sizes[i])) {
            std::fprintf(stderr, "pexaro_bench: cannot write the database\n");
            return 0;
        }
        // Not in the database: status 1, every entry read.
        const std::vector<std::string> args = {"--dat", dat, image};
        const ChildRun traced = launcher.run(PEXARO_INFO_PATH, args, "/dev/null", true);
        const ChildRun timed = launcher.run(PEXARO_INFO_PATH, args, "/dev/null", false);
        // Removed before the statuses are checked, so a failed look-up leaves no database behind.
        std::remove(dat.c_str());
        if (traced.status != 1 || timed.status != 1) {
            std::fprintf(stderr, "pexaro_bench: the database look-up failed\n");
            return 0;
        }
        *peaks[i] = traced.exact_peak_kib;
        if (i == 1)
            m.seconds_200m = timed.seconds;
    }
    return 1;
}
