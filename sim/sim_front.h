#pragma once
// pexaro-sim: pexaro run in-process with the emulated box behind the platform
// seam. "pexaro-sim [SIM OPTIONS] [--] PEXARO ARGUMENTS". Returns the exit
// status: pexaro's (1 success, 0 failure), 0 after --help, 2 for a bad
// simulator option; a protocol violation ends the run with status 3.
int sim_main(int argc, char** argv);
