#include "app/pexaro_main.h"

#include <cstring>
#include <string>
#include <vector>

#include "app/usage.h"
#include "app/write_cart.h"
#include "cart/read_cart.h"
#include "cart/verify.h"
#include "core/console.h"
#include "core/settings.h"
#include "diag/dispatch.h"
#include "link/printer_port.h"
#include "platform/platform.h"

namespace {

// Only a to z change: every other byte, non-ASCII letters included, stays.
std::string upper_case(const char* s)
{
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return u;
}

int run(int argc, char** argv)
{
    // Every argument is looked at in capitals, except that a file name is
    // used exactly as typed: Linux file systems tell case apart.
    std::vector<std::string> arg;
    arg.reserve(std::size_t(argc));
    for (int i = 0; i < argc; ++i)
        arg.push_back(upper_case(argv[i]));

    int i = 1;
    for (; i < argc && arg[i][0] == '-'; ++i) {
        const char* a = arg[i].c_str();
        if (std::strlen(a) > 3) {
            print_usage();
            always("\nInvalid argument %d <%s>\n", i, a);
            return 0;
        }
        switch (a[1]) {
        case 'D':
            debug_mode = 1;
            break;
        case 'H':
            print_usage();
            return 0;
        case 'N':
            verify_after_read = 0;
            break;
        case 'P':
            // Whatever stands third, the terminating zero of "-P" included.
            lpt_number = std::int16_t(static_cast<unsigned char>(a[2]) - '0');
            break;
        case 'Q':
            quiet_mode = 1;
            break;
        default:
            print_usage();
            always("\nUnrecognised argument %d <%s>\n", i, a);
            return 0;
        }
    }

    const int cmd = i;
    if (cmd + 1 >= argc) {
        print_usage();
        say("\nERROR    : Missing command/filename\n");
        return 0;
    }
    const std::string& command = arg[cmd];
    const char* filename = argv[cmd + 1];

    if (!init_printer_port(lpt_number)) {
        say("ERROR    : Couldn't initialise printer port LPT%d\n", lpt_number);
        return 0;
    }

    if (!debug_mode && command != "TEST" && !run_test("LOOPBACK")) {
        say("ERROR    : PEXARO doesn't appear to be working ????\n");
        say("ERROR    : (Check its plugged in and switched on)\n");
        return 0;
    }

    if (command == "READ") {
        if (argc - cmd < 4) {
            say("ERROR    : Missing Cartname/Manufacturer arguments\n");
            return 0;
        }
        const std::string& name = arg[argc - 2];
        const std::string& maker = arg[argc - 1];
        if (name.size() > std::size_t(cartname_max) || maker.size() > std::size_t(manuf_max)) {
            say("ERROR    : Cartname/Manufacturer arguments too long (32/16)\n");
            return 0;
        }
        std::strcpy(cartname, name.c_str());
        std::strcpy(manuf, maker.c_str());
        if (read_cart(filename))
            return 1;
        say("ERROR    : Cartridge read failed\n");
        return 0;
    }
    if (command == "WRITE") {
        write_cart(filename);
        return 1;
    }
    if (command == "VERIFY")
        return cart_verify(filename) ? 1 : 0;
    if (command == "TEST") {
        const char* test = arg[cmd + 1].c_str();
        if (!is_test_name(test)) {
            always("\nInvalid test name - Use LOOPBACK/SIZE/CART/INPORT/PAGE/COUNTER\n");
            return 0;
        }
        return run_test(test) ? 1 : 0;
    }
    print_usage();
    always("\nInvalid command argument - Use READ/WRITE/VERIFY/TEST\n");
    return 0;
}

}  // namespace

int pexaro_main(int argc, char** argv)
{
    // One process may run many command lines (the tests do): each starts
    // from the start values, as a fresh run would.
    reset_settings();
    reset_link();
    int status = run(argc, argv);
    // A port that failed in mid-run was reported where it failed; whatever the
    // command made of the bytes after it, the run has failed.
    if (port_failed())
        status = 0;
    console_flush();
    return status;
}
