#include "diag/bench_tests.h"

#include <cstdint>
#include <cstring>

#include "cart/analyse.h"
#include "core/console.h"
#include "diag/dispatch.h"
#include "link/cart_cycles.h"
#include "platform/platform.h"

int cart_test()
{
    // 512 bytes of every page whatever size the analysis finds: on a bank
    // with smaller pages the second half is the first again, read once more.
    constexpr std::uint16_t count = 512;
    std::uint8_t first[count];
    std::uint8_t second[count];
    int passed = 1;

    if (!run_test("LOOPBACK"))
        return 0;
    analyse_bank(0);
    for (int p = 0; p < 256; ++p) {
        const int shown = progress("Testing BANK0: Page <%03d> of <256>", p + 1);
        cart_read_page(0, std::uint8_t(p), count, first);
        cart_read_page(0, std::uint8_t(p), count, second);
        // A port lost in mid-run has said so; its bytes are no test.
        if (port_failed())
            return 0;
        backspaces(shown);
        if (std::memcmp(first, second, count) != 0) {
            say("CARTRIDGE: Bad read on PAGE %02x               \n", p);
            passed = 0;
        }
    }
    if (!passed) {
        say("CARTRIDGE: FAILED                         \n");
        return 0;
    }
    say("CARTRIDGE: OK                             \n");
    return 1;
}
