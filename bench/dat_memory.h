#pragma once
// The memory of pexaro-info's database look-up, for a database of 50 MB and
// of 200 MB: generated here, looked up once each, and removed.
#include "bench/child_run.h"
#include "tests/test_support.h"

struct DatMemory {
    long peak_kib_50m = 0, peak_kib_200m = 0;  // exact peaks of the whole process
    double seconds_200m = 0;                   // the 200 MB look-up, untraced
};

// 1 with the figures, 0 after a message.
int measure_dat(Launcher& launcher, const TempDir& dir, DatMemory& m);
