#pragma once
// A file written through a large buffer of its own: the port log and the
// waveform take a line or two per port access, tens of millions in a READ.
// Closed, with what is buffered written, when it goes.
#include <cstddef>
#include <cstdio>

class OutFile {
public:
    OutFile() = default;
    ~OutFile() { close(); }
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    // 1, or 0 with errno set.
    int open(const char* path);
    int is_open() const { return file_ != nullptr; }
    // 0 once a write to the file has failed; error() is the errno of the first failure.
    int ok() const { return !failed_; }
    int error() const { return error_; }
    void put(const char* s, std::size_t n)
    {
        if (used_ + n > sizeof buf_)
            flush();
        for (std::size_t i = 0; i < n; ++i)
            buf_[used_ + i] = s[i];
        used_ += n;
    }
    void flush();
    void close();

private:
    std::FILE* file_ = nullptr;
    std::size_t used_ = 0;
    int failed_ = 0;
    int error_ = 0;
    void fail();
    char buf_[1 << 16];
};
