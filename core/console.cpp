/*
 * Formats each message straight into stdio; the quiet_mode test comes first, so a muted call
 * formats nothing. Both standard error paths share one helper.
 */
#include "core/console.h"

#include <cstdarg>
#include <cstdio>

#include "core/settings.h"

void say(const char* fmt, ...)
{
    if (quiet_mode)
        return;
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stdout, fmt, ap);
    va_end(ap);
}

void always(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stdout, fmt, ap);
    va_end(ap);
}

int progress(const char* fmt, ...)
{
    if (quiet_mode)
        return 0;
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vfprintf(stdout, fmt, ap);
    va_end(ap);
    std::fflush(stdout);
    // vfprintf gives a negative number on an output error; 0 then makes a later backspaces call
    // move over nothing.
    return n > 0 ? n : 0;
}

void backspaces(int n)
{
    if (quiet_mode)
        return;
    for (int i = 0; i < n; ++i)
        std::putc('\b', stdout);
    std::fflush(stdout);
}

namespace {

void to_stderr(const char* fmt, va_list ap)
{
    // Standard output may still be buffered, so without this flush the error could appear ahead of
    // earlier lines.
    std::fflush(stdout);
    std::vfprintf(stderr, fmt, ap);
}

}  // namespace

void complain(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    to_stderr(fmt, ap);
    va_end(ap);
}

void reason(const char* fmt, ...)
{
    if (quiet_mode)
        return;
    va_list ap;
    va_start(ap, fmt);
    to_stderr(fmt, ap);
    va_end(ap);
}

void console_flush()
{
    std::fflush(stdout);
}
