#include "diag/loopback.h"

#include "core/console.h"
#include "link/shift_link.h"

int loopback_test()
{
    for (int v = 0; v <= 255; ++v) {
        // Three zero bytes behind v push it to the chain's far end.
        pexaro_shift_out_byte(std::uint8_t(v));
        pexaro_shift_out_byte(0x00);
        pexaro_shift_out_byte(0x00);
        pexaro_shift_out_byte(0x00);
        if (pexaro_shift_in_byte() != v) {
            say("LOOPBACK : FAILED\n");
            return 0;
        }
    }
    say("LOOPBACK : OK\n");
    return 1;
}
