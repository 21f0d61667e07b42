#pragma once
// pexaro-sim's own options. They all begin with "--"; the first argument that
// does not, or "--" itself, ends them, and the rest is pexaro's command line.
#include "sim/faults.h"

struct SimOptions {
    const char* bank[2] = {nullptr, nullptr};  // --bank0, --bank1: raw ROM files
    const char* image = nullptr;               // --image: both banks
    int no_cart = 0;                           // --no-cart: an empty box
    int no_box = 0;                            // --no-box: nothing on the port
    int lpt = 1;                               // --lpt N: the port the box hangs on
    Faults faults;                             // --fault, --seed
    const char* port_log = nullptr;            // --port-log FILE
    const char* vcd = nullptr;                 // --vcd FILE
    int help = 0;                              // --help: nothing else is looked at
    int version = 0;                           // --version: the same
    int tool_args = 0;                         // index in argv of pexaro's first argument
};

// 1 with the options read (argv[0] is the program's name), or 0 after a
// message on standard error.
int parse_sim_options(int argc, char** argv, SimOptions& options);

void print_sim_usage();
