#include "diag/bench_tests.h"

#include "cart/analyse.h"
#include "diag/dispatch.h"

int size_test()
{
    if (!run_test("LOOPBACK"))
        return 0;
    // Each prints its own line; a bank found absent or bad is no failure here.
    analyse_bank(0);
    analyse_bank(1);
    return 1;
}
