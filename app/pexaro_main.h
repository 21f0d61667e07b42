#pragma once
// The tool's whole run for one command line (argv[0] is the program's name).
// Returns the exit status: 1 for success, 0 for failure.
int pexaro_main(int argc, char** argv);
