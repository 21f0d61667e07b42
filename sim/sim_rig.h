#pragma once
// The emulated box that a front's sim settings describe, with its cartridge
// loaded and its traces open: pexaro-sim runs pexaro against one, and
// pexaro-dump's "sim" port is one. box() is the port device to attach.
#include <memory>

#include "sim/box.h"
#include "sim/sim_options.h"
#include "sim/traces.h"

class SimRig {
public:
    // Loads the cartridge and opens the traces the settings name: 1, or 0
    // after a message on standard error that begins with program's name.
    int open(const SimOptions& options, const char* program);
    // Closes the traces: 1, or 0 after a message when one could not be written.
    int close();
    Box& box() { return *box_; }

private:
    int file_error(const char* setting, const char* path, const char* what) const;

    SimOptions options_;
    const char* program_ = "";
    std::unique_ptr<Box> box_;
    Traces traces_;
};
