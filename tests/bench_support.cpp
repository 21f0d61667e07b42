/*
 * Holds the text that the interactive bench tests are compared against, with a substring counter
 * and a time-limited wait that reaps a child process.
 */
#include "tests/bench_support.h"

#include <sys/wait.h>

const std::string counter_key_list =
    "\nPress <space> key to step counter U5\n\n"
    "  'q' - Quit to DOS\n"
    "  's' - Step mode (default)\n"
    "  'r' - Run mode\n"
    "  'c' - Clear counter\n\n";
const std::string counter_increment = "COUNTER  : increment\n";
const std::string counter_reset_line = "COUNTER  : reset\n";
const std::string page_aa = "PAGE     : Wrote 0xAA to page\n";
const std::string page_55 = "PAGE     : Wrote 0x55 to page\n";

std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    // The search resumes one character on, so overlapping matches count: "aa" occurs twice in
    // "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

int wait_child(pid_t pid, const std::function<void(int)>& idle)
{
    for (int ms = 0; ms < 10000; ms += 10) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        idle(10);
    }
    // A child still running here stays unreaped, so killing it and waiting again falls to the
    // caller.
    return -1;
}
