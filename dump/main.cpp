/*
 * Hands the command line unchanged to dump_main, whose result becomes the exit status.
 */
#include "dump/dump_main.h"

int main(int argc, char** argv) { return dump_main(argc, argv); }
