#pragma once
// A property a fuzz target holds its code to. When it fails the target says
// which and aborts, so libFuzzer keeps the input as a crash (the stack names
// the check even when the target's own output is discarded).
#include <cstdio>
#include <cstdlib>

inline void fuzz_check(bool holds, const char* property)
{
    if (holds)
        return;
    std::fprintf(stderr, "pexaro fuzz: broken: %s\n", property);
    std::abort();
}
