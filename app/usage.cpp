/*
 * Prints the command-line help through say, one call a line; run calls it for -h and before its
 * messages on bad options or a missing command.
 */
#include "app/usage.h"

#include "core/console.h"

void print_usage()
{
    say("\nUsage: pexaro [-pX] [-d] [-q] <command> <filename> [cartname] [manuf]\n");
    say("\n");
    say("   Commands = read/write/verify/test\n");
    say("        -pX = Use printer port LPTX: (Default LPT1:)\n");
    say("        -d  = Debug mode enable\n");
    say("        -q  = Quiet mode\n");
    say("        -n  = Don't verify read/write operations\n");
    say("        -h  = Print this text\n");
}
