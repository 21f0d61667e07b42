#pragma once
// What a user sees of a comparison: how much of each bank differs, one line
// per finding that says what to look at, and with --list every differing byte.
#include "info/compare.h"
#include "info/diagnose.h"
#include "info/scan.h"

struct ListContext {
    const char* path[2];
};

// A DiffSink: one line per differing byte.
void report_difference(void* context, int bank, int page, int offset, std::uint8_t a,
                       std::uint8_t b);

// 1 when the two images hold the same cartridge data, whole.
int report_comparison(const char* path_a, const char* path_b, const Comparison& c,
                      const Finding* f, int findings);

// The one line on standard error for a comparison that could not be made:
// a file that could not be read, or bare ROM data of another length.
void report_compare_error(const char* const* path, const Comparison& c, ImageStatus status,
                          int failed);
