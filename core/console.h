#pragma once
// The console rules, in one place. Every message of the tool goes through one
// of these; the texts themselves stay at the code that prints them.
//   say        a line for the user: printed unless quiet mode is on
//   always     printed whatever quiet mode says (the three argument errors)
//   trace      a debug line: printed in debug mode, whatever quiet mode says
//   progress   a progress text without line end: like say, then flushed;
//              gives the characters it put on the line, for backspaces
//   backspaces n backspaces over a progress text: like say, then flushed
//   complain   standard error, whatever quiet mode says (the other programs)
//   reason     standard error, unless quiet mode is on: the system's reason
//              for a failure that a line on standard output has named
// Everything but progress texts stays buffered: a debug run prints millions
// of lines, and a flush per line would cost more than the port.

#include "core/settings.h"

#define PEXARO_PRINTF(a, b) __attribute__((format(printf, a, b)))

void say(const char* fmt, ...) PEXARO_PRINTF(1, 2);
void always(const char* fmt, ...) PEXARO_PRINTF(1, 2);
// trace() tests debug mode where it is called: the link traces every shift
// and latch, and with debug mode off a call would set up its arguments for
// nothing several times a cartridge byte.
#define trace(...) (debug_mode ? always(__VA_ARGS__) : void())
int progress(const char* fmt, ...) PEXARO_PRINTF(1, 2);
void backspaces(int n);
// pexaro's own messages all go to standard output; the programs beside it
// put their errors here, after what standard output holds so far.
void complain(const char* fmt, ...) PEXARO_PRINTF(1, 2);
// pexaro's standard output keeps its lines as they always were; the reason,
// which the system alone knows, goes beside them.
void reason(const char* fmt, ...) PEXARO_PRINTF(1, 2);
// Hands what is buffered to the system: before the run ends, and before
// anything else (standard error, a child) writes to the same terminal.
void console_flush();
