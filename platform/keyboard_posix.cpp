// The keyboard on a POSIX system: standard input, or a source a test attached.
#include "platform/keyboard.h"
#include "platform/platform.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

KeySource* source = nullptr;

// The terminal as the guard found it, and as the keys need it. Written before
// the handlers are installed, read by them.
termios saved_mode;
termios key_mode;
volatile std::sig_atomic_t switched = 0;

// The signals that end the run by default (and Ctrl-\ with a core dump).
const int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int ending_count = int(sizeof ending_signals / sizeof ending_signals[0]);
struct sigaction previous_ending[ending_count];
struct sigaction previous_stop;
bool installed_ending[ending_count];
bool installed_stop = false;

void give_back_terminal()
{
    if (switched)
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
}

void set_action(int sig, void (*handler)(int))
{
    struct sigaction a {};
    a.sa_handler = handler;
    sigemptyset(&a.sa_mask);
    a.sa_flags = SA_RESTART;
    sigaction(sig, &a, nullptr);
}

// The terminal first, then the signal's own default action: the process ends
// as it would have without the handler. Blocked while this runs, the raised
// signal arrives as the handler returns.
void on_ending_signal(int sig)
{
    give_back_terminal();
    set_action(sig, SIG_DFL);
    raise(sig);
}

// Ctrl-Z: the shell gets its terminal back while the run is stopped, and the
// keys come back with fg.
void on_stop_signal(int)
{
    int saved_errno = errno;
    give_back_terminal();
    set_action(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
    // Continued.
    set_action(SIGTSTP, on_stop_signal);
    if (switched)
        tcsetattr(STDIN_FILENO, TCSANOW, &key_mode);
    errno = saved_errno;
}

// A handler only where the signal is not ignored (a run under nohup keeps
// ignoring SIGHUP). 1 when installed.
bool install(int sig, void (*handler)(int), struct sigaction* previous)
{
    sigaction(sig, nullptr, previous);
    if (previous->sa_handler == SIG_IGN)
        return false;
    set_action(sig, handler);
    return true;
}

int stdin_key_waiting()
{
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int n;
    do
        n = poll(&p, 1, 0);
    while (n < 0 && errno == EINTR);
    // An input that has ended or fails counts as a key, which read_key turns
    // into q: no test waits forever on it.
    return n != 0;
}

int stdin_read_key()
{
    // What the test printed must be on the screen before it waits.
    std::fflush(stdout);
    for (;;) {
        unsigned char c;
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n == 1)
            return c;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{STDIN_FILENO, POLLIN, 0};
            poll(&p, 1, -1);
            continue;
        }
        return 'q';
    }
}

}  // namespace

void attach_key_source(KeySource* s)
{
    source = s;
}

int key_waiting()
{
    return source ? source->waiting() : stdin_key_waiting();
}

int read_key()
{
    return source ? source->take() : stdin_read_key();
}

KeyboardGuard::KeyboardGuard() : switched_(false)
{
    if (source || switched || !isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_mode) != 0)
        return;
    key_mode = saved_mode;
    // One key at a time, not echoed; ISIG stays, so Ctrl-C still interrupts.
    key_mode.c_lflag &= tcflag_t(~(ICANON | ECHO));
    key_mode.c_cc[VMIN] = 1;
    key_mode.c_cc[VTIME] = 0;

    static bool at_exit = false;
    if (!at_exit)
        at_exit = std::atexit(give_back_terminal) == 0;
    for (int i = 0; i < ending_count; ++i)
        installed_ending[i] = install(ending_signals[i], on_ending_signal, &previous_ending[i]);
    installed_stop = install(SIGTSTP, on_stop_signal, &previous_stop);

    switched = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &key_mode) != 0)
        switched = 0;
    switched_ = true;
}

KeyboardGuard::~KeyboardGuard()
{
    if (!switched_)
        return;
    // The terminal before the handlers: a signal in between still finds it
    // restored.
    give_back_terminal();
    switched = 0;
    for (int i = 0; i < ending_count; ++i)
        if (installed_ending[i])
            sigaction(ending_signals[i], &previous_ending[i], nullptr);
    if (installed_stop)
        sigaction(SIGTSTP, &previous_stop, nullptr);
}
