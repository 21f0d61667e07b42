#include "diag/bench_tests.h"

#include "core/console.h"
#include "link/cart_cycles.h"
#include "platform/keyboard.h"
#include "platform/platform.h"

int counter_test()
{
    KeyboardGuard keys;
    bool run_mode = false;

    say("\nPress <space> key to step counter U5\n\n");
    say("  'q' - Quit to DOS\n");
    say("  's' - Step mode (default)\n");
    say("  'r' - Run mode\n");
    say("  'c' - Clear counter\n\n");
    counter_reset();
    for (;;) {
        counter_step();
        say("COUNTER  : increment\n");
        if (port_failed())
            return 0;
        // Run mode takes a key only when one is waiting; step mode waits.
        if (run_mode && !key_waiting())
            continue;
        // Only these four lower-case letters mean anything.
        switch (read_key()) {
        case 'q':
            return 1;
        case 'r':
            run_mode = true;
            break;
        case 's':
            run_mode = false;
            break;
        case 'c':
            counter_reset();
            say("COUNTER  : reset\n");
            break;
        default:
            break;
        }
    }
}
