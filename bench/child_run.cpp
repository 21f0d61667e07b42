/*
 * Starts programs from a small helper process and brings back their status, time and memory.
 * Launcher's constructor forks the helper, which loops in serve; run sends it one request down a
 * pipe and blocks until the reply comes up another. For each request fork_and_wait starts the
 * program, then either just waits for it or has follow step it by ptrace. The reply is the raw
 * bytes of a ChildRun, which works because both ends are forks of one program and share its
 * layout.
 */
#include "bench/child_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/personality.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// One read of a pipe may bring fewer bytes than asked, so it loops until n have come. An error and
// the pipe's end both give 0, even after part of the bytes.
int read_all(int fd, void* to, std::size_t n)
{
    char* p = static_cast<char*>(to);
    while (n > 0) {
        const ssize_t k = read(fd, p, n);
        if (k <= 0)
            return 0;
        p += k;
        n -= std::size_t(k);
    }
    return 1;
}

int write_all(int fd, const void* from, std::size_t n)
{
    const char* p = static_cast<const char*>(from);
    while (n > 0) {
        const ssize_t k = write(fd, p, n);
        if (k <= 0)
            return 0;
        p += k;
        n -= std::size_t(k);
    }
    return 1;
}

// Gives 0 when the file can't be opened or has no VmRSS line; follow keeps the largest reading, so
// a 0 changes nothing.
long vm_rss_kib(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", int(pid));
    std::FILE* f = std::fopen(path, "r");
    if (!f)
        return 0;
    long kib = 0;
    char line[256];
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1)
            break;
    std::fclose(f);
    return kib;
}

// Follows a traced child from its first stop to its end, reading its
// resident size at each system call after its exec.
int follow(pid_t pid, ChildRun& r, struct rusage& ru)
{
    int ws = 0;
    // The first stop is the SIGSTOP the child raises just before its exec; the options can be set
    // only once it has stopped.
    if (waitpid(pid, &ws, 0) != pid)
        return 0;
    if (!WIFSTOPPED(ws))
        return ws;  // it could not be traced
    // TRACESYSGOOD sets bit 0x80 in the signal of a system call stop, which tells it from a plain
    // SIGTRAP; EXITKILL ends the child should the launcher die.
    ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL));
    int exec_seen = 0;
    int deliver = 0;
    for (;;) {
        // Runs the child to its next stop, at the entry or the exit of a system call, handing over
        // any signal held back at the last one.
        ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(long(deliver)));
        deliver = 0;
        if (wait4(pid, &ws, 0, &ru) != pid)
            return 0;
        if (WIFEXITED(ws) || WIFSIGNALED(ws))
            return ws;
        const int sig = WSTOPSIG(ws);
        if (sig == (SIGTRAP | 0x80)) {
            // Before its exec the child is still a copy of the launcher, and a reading would count
            // the launcher's memory.
            if (exec_seen) {
                const long kib = vm_rss_kib(pid);
                if (kib > r.exact_peak_kib)
                    r.exact_peak_kib = kib;
            }
        } else if (ws >> 8 == (SIGTRAP | (PTRACE_EVENT_EXEC << 8))) {
            exec_seen = 1;
        } else if (sig != SIGTRAP) {
            deliver = sig;  // the child's own signal, passed on
        }
    }
}

ChildRun fork_and_wait(const std::vector<std::string>& argv_strings, const std::string& out_path,
                       bool traced)
{
    ChildRun r;
    std::vector<char*> argv;
    for (const std::string& a : argv_strings)
        argv.push_back(const_cast<char*>(a.c_str()));
    // execv needs a null pointer at the end; the other pointers lead into argv_strings, which must
    // outlive them.
    argv.push_back(nullptr);

    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return r;
    if (pid == 0) {
        const int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, 1) < 0)
            _exit(126);
        close(fd);
        // The setting survives the exec, so it is made here, for this child alone.
        personality(ADDR_NO_RANDOMIZE);
        // Untraced, the stop below would never be seen: leave instead.
        if (traced && (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 || raise(SIGSTOP) != 0))
            _exit(125);
        execv(argv[0], argv.data());
        // Reached only when execv failed. Like 125 and 126 above, 127 reaches the caller as an
        // ordinary exit status.
        _exit(127);
    }
    int ws = 0;
    struct rusage ru = {};
    if (traced)
        ws = follow(pid, r, ru);
    else if (wait4(pid, &ws, 0, &ru) != pid)
        return r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // A program that exits with 1 gives 1; one killed by signal 9 gives 128 + 9 = 137.
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : WIFSIGNALED(ws) ? 128 + WTERMSIG(ws) : -1;
    r.rusage_peak_kib = ru.ru_maxrss;
    struct rusage self = {};
    getrusage(RUSAGE_SELF, &self);
    r.launcher_kib = self.ru_maxrss;
    return r;
}

// A request is its length, then a mode byte ('T' traced, 'W' wall time),
// out_path and argv, each string ended by a zero byte; the reply a ChildRun.
// Length 0, or the pipe's end, stops the launcher.
[[noreturn]] void serve(int request, int reply)
{
    for (;;) {
        std::uint32_t n = 0;
        if (!read_all(request, &n, sizeof n) || n == 0)
            _exit(0);
        std::string blob(n, '\0');
        if (!read_all(request, &blob[0], n))
            _exit(1);
        const bool traced = blob[0] == 'T';
        std::vector<std::string> parts;
        // Starts at 1 to skip the mode byte. A blob of W, "/dev/null", "prog" and "-q" gives three
        // parts; an empty argument stays as an empty part.
        for (std::size_t at = 1; at < blob.size();) {
            const std::size_t end = blob.find('\0', at);
            parts.push_back(blob.substr(at, end - at));
            at = end + 1;
        }
        // With out_path taken off the front, the parts left are argv, the program's path first.
        const std::string out_path = parts.front();
        parts.erase(parts.begin());
        const ChildRun r = fork_and_wait(parts, out_path, traced);
        if (!write_all(reply, &r, sizeof r))
            _exit(1);
    }
}

}  // namespace

// If a pipe or the fork fails, pid_ stays at or below 0 and every run returns a ChildRun with
// status -1.
Launcher::Launcher()
{
    int to_launcher[2], from_launcher[2];
    if (pipe(to_launcher) != 0)
        return;
    if (pipe(from_launcher) != 0) {
        close(to_launcher[0]);
        close(to_launcher[1]);
        return;
    }
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        // Were the launcher to keep this write end, it would never see its request pipe end, and
        // the destructor would wait for ever.
        close(to_launcher[1]);
        close(from_launcher[0]);
        serve(to_launcher[0], from_launcher[1]);
    }
    close(to_launcher[0]);
    close(from_launcher[1]);
    request_ = to_launcher[1];
    reply_ = from_launcher[0];
}

// The request pipe must be closed before the wait, since its end is what makes the launcher leave.
Launcher::~Launcher()
{
    if (request_ >= 0)
        close(request_);  // the launcher sees the pipe's end and leaves
    if (reply_ >= 0)
        close(reply_);
    if (pid_ > 0)
        waitpid(pid_, nullptr, 0);
}

ChildRun Launcher::run(const std::string& path, const std::vector<std::string>& args,
                       const std::string& out_path, bool traced)
{
    if (pid_ <= 0)
        return ChildRun();
    std::string blob(1, traced ? 'T' : 'W');
    // The zero is added as a char; a "\0" literal would count as an empty string and add nothing.
    blob += out_path + '\0' + path + '\0';
    for (const std::string& a : args)
        blob += a + '\0';
    const std::uint32_t n = std::uint32_t(blob.size());
    ChildRun r;
    if (!write_all(request_, &n, sizeof n) || !write_all(request_, blob.data(), n) ||
        !read_all(reply_, &r, sizeof r))
        return ChildRun();
    return r;
}
