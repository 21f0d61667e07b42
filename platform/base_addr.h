#pragma once
// The kernel's account of a parallel port's I/O base: the text of
// /proc/sys/dev/parport/parportN/base-addr, two tab-separated decimal numbers
// (the base of the port's registers, then the base of its ECP registers or 0).
#include <cstdint>

// Takes the first number into *base. 1 when the text starts with a decimal
// number that fits an x86 I/O address, followed by a tab, a line end or
// nothing; 0 otherwise (*base untouched). A base of 0 parses: the kernel gives
// it for ports without I/O registers.
int parse_base_addr(const char* text, std::uint16_t* base);
