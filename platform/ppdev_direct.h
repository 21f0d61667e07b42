#pragma once
// Direct register access for a port claimed through ppdev: where the process
// may do port I/O itself, a register access is one in/out instruction instead
// of one system call. Never asked for: granted only to root or CAP_SYS_RAWIO
// on x86 without kernel lockdown, and absent where <sys/io.h> is not.
#include <cstdint>

// 1 when the three registers from base on may be reached directly from now on.
int direct_io_grant(std::uint16_t base);
// Gives the registers from base back.
void direct_io_drop(std::uint16_t base);
void direct_out(std::uint16_t port, std::uint8_t value);
std::uint8_t direct_in(std::uint16_t port);
