#pragma once
// What a user sees of one image, of its look-up in a database, and of the
// files that could not be read. Lines for the user go to standard output;
// a file that cannot be read gets one line on standard error.
#include <cstdint>

#include "info/dat.h"
#include "info/scan.h"

// The CRC32, MD5 and SHA-1 under their label, with the bytes hashed (and
// the bytes there should have been, when fewer).
void report_sums(const char* label, std::uint64_t of, const Digests& d);
// A bank's size and pages, or that it is absent.
void report_bank(int bank, std::uint16_t page_size);

// The header's fields, the length against the header's, and the sums of
// both forms (of bare ROM data: its length and one form). 1 when the file
// holds all the data its header promises.
int report_image(const char* path, const ImageScan& scan);

// One line per database entry that matches or nearly matches, or the
// "not in database" line. 1 when an entry matches.
int report_lookup(const char* dat_path, const DatCounts& counts, const DatLookup& lookup);

void report_image_error(const char* path, ImageStatus status, const ImageStart& start);
// The program's name begins the line: the database may be pexaro-dump's.
void report_dat_error(const char* path, DatStatus status, const DatError& error,
                      const char* program = "pexaro-info");
