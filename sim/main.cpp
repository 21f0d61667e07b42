/*
 * Hands the whole command line to sim_main and returns its status.
 */
#include "sim/sim_front.h"

int main(int c, char** v) { return sim_main(c, v); }
