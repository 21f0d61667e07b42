#pragma once
// The platform operations: the only code that touches the printer port and
// the keyboard. Which implementation an executable gets is chosen when it is
// linked: build/pexaro the real port, pexaro-sim and the tests a device.
#include <cstddef>
#include <cstdint>

#include "platform/port_program.h"

// One 8-bit register write, performed at once: nothing buffered, merged or
// reordered, since the box counts every write.
void port_write_byte(std::uint16_t port, std::uint8_t value);
// One 8-bit register read, returned raw (no bit inverted or masked).
std::uint8_t port_read_byte(std::uint16_t port);
// Runs count accesses whole: each write to data, each read slot from status,
// in order, its reading stored in readings[k] for the k-th slot. 1 when the
// port took them all, 0 when it failed on the way (as port_failed then says).
int port_run(std::uint16_t data, std::uint16_t status, const PortOp* ops, std::size_t count,
             std::uint8_t* readings);
// The base I/O address of printer port LPTn (n from 1 to 4); 0 when there is
// none. Behind the real port it also opens and claims the port's device for
// the rest of the run (the port taken before is let go), and says what stood
// in the way when it cannot: the accesses above reach only a port claimed here.
std::uint16_t lpt_base_address(int n);
// Non-zero once the port has refused an access in mid-run (a card pulled, its
// driver gone): the platform has said so once and touches the port no more,
// and the run ends with status 0.
int port_failed();

// Non-zero when a key press is waiting; returns at once and leaves the key.
int key_waiting();
// Waits for a key press when none is waiting, takes it and returns its code
// (0 to 255), without echo.
int read_key();
