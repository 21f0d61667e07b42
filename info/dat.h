#pragma once
// A cartridge database in the common Logiqx XML form:
//   <datafile><game name="..."><rom name="..." size="..." crc="..." sha1="..."/></game></datafile>
// loaded whole, then asked for an image's two forms (the whole file, and the
// data without the header) by size and SHA-1, or CRC32 where an entry has no
// SHA-1.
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

struct Dat {
    std::vector<DatRom> roms;
    int games;
};

enum class DatStatus {
    ok,
    cannot_open,    // error_number says why
    not_regular,    // a directory or a device
    bad_xml,        // not well-formed XML: detail names the parser's error
    not_datafile,   // the root element is not <datafile>: detail names it
    bad_entry,      // a rom with a missing or malformed attribute: detail says which
};

struct DatError {
    int error_number;
    int line;  // 0 when no line applies
    std::string detail;
};

// Parses the file with tinyxml2, which reads no DTD and expands no entity
// but the five of XML itself and character references.
DatStatus load_dat(const char* path, Dat* dat, DatError* error);

enum class ImageForm { whole, data };

struct DatHit {
    const DatRom* rom;
    ImageForm form;
};

struct DatLookup {
    std::vector<DatHit> matches;  // size and sum agree
    std::vector<DatHit> near;     // size agrees, the sums differ
};

void look_up(const Dat& dat, const Digests& whole, const Digests& data, DatLookup* out);
