/*
 * Passes the command line on unchanged and makes pexaro_main's result the exit status.
 */
#include "app/pexaro_main.h"

int main(int argc, char** argv)
{
    return pexaro_main(argc, argv);
}
