// The system calls the tool makes to reach a printer port, taken over while
// this library is loaded with LD_PRELOAD. glibc's fopen opens without going
// through open's symbol, so fopen is taken over on its own.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "tests/stand_in/ppdev_kernel.h"

namespace {

template <typename F>
F real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using OpenFn = int (*)(const char*, int, ...);
using OpenatFn = int (*)(int, const char*, int, ...);
using FopenFn = FILE* (*)(const char*, const char*);
using IoctlFn = int (*)(int, unsigned long, ...);
using CloseFn = int (*)(int);

// Served here, or -2 for "not ours".
int served(const char* path)
{
    int fd = -1, err = 0;
    if (!kernel_open(path, &fd, &err))
        return -2;
    if (fd < 0)
        errno = err;
    return fd;
}

mode_t mode_arg(int flags, va_list ap)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(ap, int)) : 0;
}

int open_via(const char* path, int flags, mode_t mode)
{
    int fd = served(path);
    return fd != -2 ? fd : real<OpenFn>("open")(path, flags, mode);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    return open_via(path, flags, mode);
}

// The fortified forms that _FORTIFY_SOURCE builds call.
int __open_2(const char* path, int flags)
{
    return open_via(path, flags, 0);
}

int openat(int dirfd, const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    int fd = served(path);
    return fd != -2 ? fd : real<OpenatFn>("openat")(dirfd, path, flags, mode);
}

FILE* fopen(const char* path, const char* how)
{
    int fd = served(path);
    if (fd == -2)
        return real<FopenFn>("fopen")(path, how);
    return fd < 0 ? nullptr : fdopen(fd, how);
}

// On a 64-bit system the large-file names are the same calls.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int __open64_2(const char* path, int flags) __attribute__((alias("__open_2")));
int openat64(int dirfd, const char* path, int flags, ...) __attribute__((alias("openat")));
FILE* fopen64(const char* path, const char* how) __attribute__((alias("fopen")));

int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (kernel_owns(fd))
        return kernel_ioctl(fd, request, arg);
    return real<IoctlFn>("ioctl")(fd, request, arg);
}

int close(int fd)
{
    if (kernel_owns(fd))
        kernel_close(fd);
    return real<CloseFn>("close")(fd);
}

int ioperm(unsigned long, unsigned long, int) noexcept
{
    return kernel_ioperm();
}

}  // extern "C"
