#pragma once
// Whether an open file is a plain file. A directory opens for reading on
// Linux and fails only at the first read, and a device has no length.
#include <sys/stat.h>

#include <cstdio>

inline int is_regular_file(std::FILE* f, long long* length)
{
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    *length = st.st_size;
    return 1;
}
