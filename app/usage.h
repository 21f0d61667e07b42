/*
 * Declares the help printer that run calls for -h and for bad options.
 */
#pragma once
void print_usage();
