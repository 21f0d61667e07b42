#pragma once
// A cartridge database in the common Logiqx XML form:
//   <datafile><game name="..."><rom name="..." size="..." crc="..." sha1="..."/></game></datafile>
// read once, front to back, with every image looked up in both its forms (the
// whole file, and the data without the header) as the entries go by, by size
// and SHA-1, or CRC32 where an entry has no SHA-1. Nothing but the hits is
// kept, so memory stays the same whatever the database's size.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "info/hashes.h"

struct DatRom {
    std::string game;
    std::string name;
    std::string status;  // the database's own mark ("baddump", "verified"), or empty
    std::uint64_t size;
    int has_crc;
    int has_sha1;
    std::uint32_t crc32;
    std::uint8_t sha1[20];
};

enum class ImageForm { whole, data };

struct DatHit {
    DatRom rom;
    ImageForm form;
};

// The hits kept of each kind; the totals count them all.
constexpr std::size_t dat_matches_kept = 16;
constexpr std::size_t dat_near_kept = 5;

struct DatLookup {
    std::vector<DatHit> matches;  // size and sum agree
    std::vector<DatHit> near;     // size agrees, the sums differ
    std::uint64_t match_total = 0;
    std::uint64_t near_total = 0;
};

// One image to look up: its two forms' sums in, its hits out.
struct DatQuery {
    const Digests* whole;  // null for bare ROM data: its one form is the data
    const Digests* data;
    DatLookup lookup;
};

struct DatCounts {
    std::uint64_t roms = 0;
    std::uint64_t games = 0;
};

enum class DatStatus {
    ok,
    cannot_open,    // error_number says why
    not_regular,    // a directory, a device or a FIFO
    read_error,     // error_number says why
    bad_xml,        // not well-formed XML: detail names the parser's error
    not_datafile,   // the root element is not <datafile>: detail names it
    bad_entry,      // a rom with a missing or malformed attribute: detail says which
    refused,        // what no database needs and a hostile file could use: detail says what
};

struct DatError {
    int error_number = 0;
    int line = 0;  // 0 when no line applies
    std::string detail;
};

// Nesting a database never needs (datafile, game, rom and their texts).
constexpr int dat_depth_max = 64;

// Reads the database with expat, which loads no DTD or external entity; a
// database that declares entities of its own is refused, so none is ever
// expanded, and so is one nested deeper than dat_depth_max. The queries hold
// their hits when it returns ok.
DatStatus look_up_dat(const char* path, DatQuery* queries, std::size_t count, DatCounts* counts,
                      DatError* error);
