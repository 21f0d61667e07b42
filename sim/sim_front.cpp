#include "sim/sim_front.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "app/pexaro_main.h"
#include "core/console.h"
#include "sim/box.h"
#include "sim/cartridge.h"
#include "sim/sim_options.h"
#include "sim/traces.h"

namespace {

constexpr int exit_bad_option = 2;

int file_error(const char* option, const char* path, const char* what)
{
    complain("pexaro-sim: %s %s: %s\n", option, path, what);
    return 0;
}

// The cartridge the options put in the box; 0 after a message.
int load_cartridge(const SimOptions& o, Cartridge& cart)
{
    char err[256];
    if (o.no_cart) {
        cart = Cartridge();
        return 1;
    }
    if (o.image) {
        if (!load_image_file(o.image, cart, err, sizeof err))
            return file_error("--image", o.image, err);
        return 1;
    }
    if (!o.bank[0] && !o.bank[1]) {
        cart = demo_cartridge();
        return 1;
    }
    static const char* const option[2] = {"--bank0", "--bank1"};
    for (int b = 0; b < 2; ++b)
        if (o.bank[b] && !load_rom_file(o.bank[b], cart.rom[b], err, sizeof err))
            return file_error(option[b], o.bank[b], err);
    return 1;
}

int open_traces(const SimOptions& o, Traces& t, const Box& box)
{
    if (o.port_log && !t.log.open(o.port_log))
        return file_error("--port-log", o.port_log, std::strerror(errno));
    if (o.vcd && !t.vcd.open(o.vcd, box))
        return file_error("--vcd", o.vcd, std::strerror(errno));
    return 1;
}

// 1 when each trace asked for stands whole in its file.
int close_traces(const SimOptions& o, Traces& t)
{
    t.log.out.close();
    t.vcd.out.close();
    char what[128];
    int ok = 1;
    if (!t.log.out.ok()) {
        std::snprintf(what, sizeof what, "write failed: %s", std::strerror(t.log.out.error()));
        ok = file_error("--port-log", o.port_log, what);
    }
    if (!t.vcd.out.ok()) {
        std::snprintf(what, sizeof what, "write failed: %s", std::strerror(t.vcd.out.error()));
        ok = file_error("--vcd", o.vcd, what);
    }
    return ok;
}

}  // namespace

int sim_main(int argc, char** argv)
{
    SimOptions o;
    if (!parse_sim_options(argc, argv, o))
        return exit_bad_option;
    if (o.help || o.version) {
        if (o.help)
            print_sim_usage();
        else
            say("pexaro-sim %s\n", PEXARO_VERSION);
        console_flush();
        return 0;
    }
    Cartridge cart;
    if (!load_cartridge(o, cart))
        return exit_bad_option;

    BoxSetup setup;
    setup.lpt = o.lpt;
    setup.attached = !o.no_box;
    setup.faults = o.faults;
    Box box(std::move(cart), setup);
    Traces traces;
    if (!open_traces(o, traces, box))
        return exit_bad_option;
    connect_traces(box, traces);

    // pexaro's command line: its name, then the arguments after the options.
    static char name[] = "pexaro";
    std::vector<char*> args{name};
    args.insert(args.end(), argv + o.tool_args, argv + argc);
    args.push_back(nullptr);

    attach_device(&box);
    const int status = pexaro_main(int(args.size() - 1), args.data());
    attach_device(nullptr);
    console_flush();
    // A trace cut short is no record of the run, whatever pexaro said of it.
    if (!close_traces(o, traces))
        return exit_bad_option;
    return status;
}
