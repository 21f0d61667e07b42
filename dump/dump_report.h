#pragma once
// The report on standard output: each bank, the cycle and why, the passes
// and what was read again, the unstable bytes, the time and speed, the sums,
// the database's word, and whether the dump can be trusted.
#include "dump/dump_facts.h"

void print_report(const DumpFacts& facts);
// The problems found, and the verdict: the last lines of the report.
void print_result(const DumpFacts& facts);

// The comparison of the cartridge with the file of --verify, as pexaro-info
// --compare reports two dumps. 1 when they hold the same data, 0 when not,
// -1 when the file could not be read (said on standard error).
int compare_with_file(const char* path, ImageFormat format, int format_given, DumpFacts* facts);
