#pragma once
// The emulated box's settings, in the two forms its fronts read them:
// pexaro-sim's options ("--bank0 a.rom", "--fault=flip=0.01"), which all begin
// with "--" and end at the first argument that does not, or at "--" itself;
// and the key=value list after "sim:" in pexaro-dump's port choice
// ("bank0=a.rom,fault=flip=0.01,seed=3"). One table of settings serves both.
#include <cstddef>

#include "sim/faults.h"

struct SimOptions {
    const char* bank[2] = {nullptr, nullptr};  // bank0, bank1: raw ROM files
    const char* image = nullptr;               // image: both banks
    int no_cart = 0;                           // no-cart: an empty box
    int no_box = 0;                            // no-box: nothing on the port
    int lpt = 1;                               // lpt N: the port the box hangs on
    Faults faults;                             // fault, seed
    const char* port_log = nullptr;            // port-log FILE
    const char* vcd = nullptr;                 // vcd FILE
    int help = 0;                              // --help: nothing else is looked at
    int version = 0;                           // --version: the same
    int tool_args = 0;                         // index in argv of pexaro's first argument
    // How the settings were named where they were given ("--" or ""), for
    // the messages about their files.
    const char* prefix = "--";
};

// Between a setting's name and its value as the user wrote them: "--image
// x.lnx" among options, "image=x.lnx" in a list.
inline const char* setting_joint(const char* prefix)
{
    return *prefix ? " " : "=";
}

// 1 with the options read (argv[0] is the program's name), or 0 after a
// message on standard error.
int parse_sim_options(int argc, char** argv, SimOptions& options);

// The settings of a "key=value,key,..." list (the flags without a value),
// which the options point into; empty is none. 1, or 0 with a message in
// err naming the setting and what is accepted.
int parse_sim_settings(char* list, SimOptions& options, char* err, std::size_t err_size);

void print_sim_usage();
