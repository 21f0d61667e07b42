#pragma once
// The report's facts as one JSON object, for scripts: the same facts as the
// text on standard output. 1 when the file was written whole.
#include "dump/dump_facts.h"

int write_json_report(const char* path, const DumpFacts& facts);

// 1 when a report can be written to path: a file there opens for writing
// (untouched: it is not truncated), or its folder takes a new one. 0 with
// errno saying why.
int json_writable(const char* path);
