#pragma once
// What pexaro-dump says on standard error while it works: one progress line,
// redrawn in place on a terminal, and the messages, each of which clears the
// progress line first so that nothing is printed over it. A signal that ends
// the run (Ctrl-C, SIGTERM, SIGHUP) clears the line too, and takes away the
// temporary file the run is writing.
#include <cstdint>

#include "core/console.h"

// The line is drawn only when standard error is a terminal and on is 1.
void progress_start(int on);
// The file a signal removes from now on ("" or nullptr: none).
void remove_on_signal(const char* path);
// The bank being read (-1: both at once) and in which pass, what the run
// has done of what it plans (in cartridge bytes read), and the seconds since
// the run began. Redrawn at most ten times a second, and when the work is
// done.
void progress_show(int bank, int pass, int passes, std::uint64_t done, std::uint64_t total,
                   double seconds);
// Wipes the line off the terminal; nothing when none stands there.
void progress_clear();

// "pexaro-dump: " and the message on standard error, after the progress line
// is cleared.
void tell(const char* fmt, ...) PEXARO_PRINTF(1, 2);
