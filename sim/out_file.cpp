/*
 * Drains the buffer to the file and keeps the errno of the first failure through later writes and
 * close, so one check of ok() after close covers them all.
 */
#include "sim/out_file.h"

#include <cerrno>

void OutFile::fail()
{
    if (!failed_)
        error_ = errno;
    failed_ = 1;
}

int OutFile::open(const char* path)
{
    close();
    file_ = std::fopen(path, "wb");
    return file_ != nullptr;
}

void OutFile::flush()
{
    if (!file_)
        return;
    if (std::fwrite(buf_, 1, used_, file_) != used_ || std::fflush(file_) != 0)
        fail();
    used_ = 0;
}

void OutFile::close()
{
    if (!file_)
        return;
    flush();
    if (std::fclose(file_) != 0)
        fail();
    file_ = nullptr;
}
