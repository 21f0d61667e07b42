#pragma once
// The stand-in for the kernel's side of ppdev, as the interposed system calls
// see it. Each serves what is the stand-in's and answers 0 for the rest, which
// the caller hands on to the real call.
#include <cstdint>

// A path that the stand-in serves: /dev/parportN for each port it was given,
// and each port's /proc/sys/dev/parport/parportN/base-addr. Answers 1 with the
// open descriptor in *fd, or with *fd = -1 and the refusal in *err.
int kernel_open(const char* path, int* fd, int* err);
int kernel_owns(int fd);
// An ioctl on a descriptor the stand-in owns: the result, errno set on -1.
int kernel_ioctl(int fd, unsigned long request, void* arg);
// Before the descriptor is really closed: a claim still held ends here.
void kernel_close(int fd);
// Direct port I/O is never granted, so the ppdev path is the one run.
int kernel_ioperm();
