#pragma once
// pexaro-dump's whole run for one command line (argv[0] is the program's
// name): the exit status, 0 when the dump (or the verification) can be
// trusted, 1 when not, 2 for bad usage, 3 when the port or box cannot be used.
int dump_main(int argc, char** argv);
