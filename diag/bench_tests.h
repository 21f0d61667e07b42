#pragma once
// The bench tests of the box, reached through run_test. Each gives 1 when it
// passed, 0 when it failed; the three interactive ones always pass when their
// key ends them.

// The loopback, then the page size of both banks: 1 when the loopback passed.
int size_test();
// Every page of bank 0 read twice: 1 when each page read the same both times.
int cart_test();
// The status register, line after line, until a key is waiting (left unread).
int inport_test();
// The page latch to 0xAA and 0x55 in turn, one key each, until q at 0x55.
int page_test();
// The address counter U5 stepped at each key, or without pause in run mode,
// until q.
int counter_test();
