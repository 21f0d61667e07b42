#include "diag/bench_tests.h"

#include "core/console.h"
#include "core/settings.h"
#include "link/port_registers.h"
#include "platform/keyboard.h"
#include "platform/platform.h"

int inport_test()
{
    KeyboardGuard keys;
    // The key is looked at after each line, so one line comes even when a
    // key was already waiting; the key that ends the test stays unread.
    do {
        // The register is read only to be shown: a quiet run just waits.
        if (!quiet_mode)
            say("INPORT   : Read %02x\n", port_read_byte(status_port));
    } while (!key_waiting() && !port_failed());
    return !port_failed();
}
