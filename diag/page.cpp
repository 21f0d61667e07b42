#include "diag/bench_tests.h"

#include "core/console.h"
#include "link/shift_link.h"
#include "platform/keyboard.h"
#include "platform/platform.h"

int page_test()
{
    KeyboardGuard keys;
    // Every key flips the latch to the other pattern, but a q while it holds
    // 0x55 ends the test there.
    for (;;) {
        pexaro_write_page(0xAA);
        say("PAGE     : Wrote 0xAA to page\n");
        if (port_failed())
            return 0;
        read_key();
        pexaro_write_page(0x55);
        say("PAGE     : Wrote 0x55 to page\n");
        if (port_failed())
            return 0;
        if (read_key() == 'q')
            return 1;
    }
}
