#include "dump/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "info/text.h"

namespace {

const char clear_line[] = "\r\033[K";

int enabled = 0;
volatile std::sig_atomic_t standing = 0;  // a progress line is on the terminal
double last_drawn = -1;                   // when it was drawn, in the run's seconds

char doomed[4096 + 16] = "";  // the file a signal removes

// Ctrl-C and the like end the run as they would have, but without leaving
// the temporary file behind, and the shell's next prompt does not start
// behind a progress line.
void clear_and_end(int sig)
{
    if (doomed[0])
        unlink(doomed);
    if (standing && write(STDERR_FILENO, clear_line, sizeof clear_line - 1) < 0)
        standing = 0;
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// The terminal's width less one: a line that wraps would leave its first
// rows behind each redraw, since the erase reaches only the last. 0 when the
// terminal does not say.
std::size_t line_room()
{
    winsize w{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &w) != 0 || w.ws_col < 2)
        return 0;
    return std::size_t(w.ws_col - 1);
}

}  // namespace

void progress_start(int on)
{
    enabled = on && isatty(STDERR_FILENO);
    standing = 0;
    last_drawn = -1;
    doomed[0] = 0;
    // A signal the run was started to ignore (nohup) stays ignored.
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int sig : signals)
        if (std::signal(sig, clear_and_end) == SIG_IGN)
            std::signal(sig, SIG_IGN);
}

void remove_on_signal(const char* path)
{
    const std::size_t n = path ? std::strlen(path) : 0;
    doomed[0] = 0;
    if (n && n < sizeof doomed)
        std::memcpy(doomed, path, n + 1);
}

void progress_show(int bank, int pass, int passes, std::uint64_t done, std::uint64_t total,
                   double seconds)
{
    if (!enabled || total == 0)
        return;
    if (done < total && last_drawn >= 0 && seconds - last_drawn < 0.1)
        return;
    last_drawn = seconds;
    const std::uint64_t rate = seconds > 0 ? std::uint64_t(double(done) / seconds) : 0;
    char left[24] = "--:--";
    if (rate > 0) {
        const std::uint64_t s = (total - done + rate - 1) / rate;
        std::snprintf(left, sizeof left, "%u:%02u", unsigned(s / 60), unsigned(s % 60));
    }
    char banks[16] = "both banks";
    if (bank >= 0)
        std::snprintf(banks, sizeof banks, "bank %d", bank);
    // The rate is the report's: cartridge bytes a second, each pass's reads
    // counted once. A narrow terminal loses it first, then the line's end.
    char text[128], speed[48];
    const std::uint64_t per_pass = rate / std::uint64_t(passes > 0 ? passes : 1);
    std::snprintf(speed, sizeof speed, "  %s bytes/s", grouped(per_pass).text);
    const int head = std::snprintf(text, sizeof text, "reading %s, pass %d of %d: %3u%%", banks, pass, passes,
                                   unsigned(done * 100 / total));
    const std::size_t room = line_room();
    const std::size_t tail = std::strlen(speed) + std::strlen("  ") + std::strlen(left) + std::strlen(" left");
    if (room && std::size_t(head) + tail > room)
        speed[0] = '\0';
    std::snprintf(text + head, sizeof text - std::size_t(head), "%s  %s left", speed, left);
    if (room && room < sizeof text)
        text[room] = '\0';
    // The cursor goes back to the line's start and the rest of the old line
    // is erased after the new text.
    std::fprintf(stderr, "\r%s\033[K", text);
    std::fflush(stderr);
    standing = 1;
}

void progress_clear()
{
    if (!standing)
        return;
    std::fputs(clear_line, stderr);
    std::fflush(stderr);
    standing = 0;
}

void tell(const char* fmt, ...)
{
    console_flush();
    progress_clear();
    std::fputs("pexaro-dump: ", stderr);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
}
