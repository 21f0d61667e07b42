#pragma once
// What a run of pexaro-dump found: the report on standard output and the
// JSON file both say these facts, and nothing else.
#include <string>
#include <vector>

#include "dump/dump_options.h"
#include "dump/dump_read.h"
#include "info/dat.h"
#include "info/hashes.h"

struct DumpFacts {
    const DumpOptions* options;
    DumpRead read;
    Cycle cycle = Cycle::faithful;
    std::string cycle_why;       // why this cycle
    int pair = 0;                // banks of one page size read both at once
    double accesses_per_byte = 0;  // port accesses a cartridge byte, page set-up included
    double seconds = 0;          // from the loopback to the last read
    Digests data{};              // the banks' data, without a header
    Digests file{};              // the file as written (with verify: as it would be)
    std::string image_file;      // the file that holds the image: FILE, FILE.untrusted, or none
    int write_failed = 0;        // the image could not be written
    int hashed = 0;              // the sums are there
    // With --dat: what the database says, once it was read.
    int looked_up = 0;
    DatCounts dat_counts;
    DatLookup lookup;
    // With --verify: the file and the cartridge hold the same data.
    int identical = 0;
    std::uint64_t differing[2] = {0, 0};  // bytes that differ, by bank
    // Why the dump cannot be trusted, one text each; none when it can: the
    // reads (unstable bytes, a moved cartridge), with --verify a mismatch.
    std::vector<std::string> problems;
    // What else went wrong (the database could not be read, the JSON report
    // or the image could not be written): status 1, but the reads stand, and
    // a trusted image is not put aside as FILE.untrusted.
    std::vector<std::string> failures;
};

inline std::uint64_t bytes_per_second(const DumpFacts& f)
{
    const std::uint64_t bytes = cartridge_bytes(f.read.page_size);
    return f.seconds > 0 ? std::uint64_t(double(bytes) / f.seconds) : 0;
}

inline const char* cycle_name(Cycle c)
{
    return c == Cycle::fast ? "fast" : "faithful";
}
