#pragma once
// Programs run as child processes, as a user would start them, with standard
// output sent to a file: exit status, wall time and peak memory.
//
// Two ways to the peak, and why:
// - getrusage's ru_maxrss also counts the memory of the process a child was
//   started from, up to its exec, so children are started by a launcher,
//   forked at the bench's start while the bench was still small. Even so the
//   kernel takes it from per-CPU page counters that may each lag by up to 31
//   pages, sampled where memory is given back: it is good to some 250 KiB.
// - An exact peak: a traced child stops at every system call, and there its
//   resident size (VmRSS in /proc/PID/status, summed exactly) is read. Memory
//   shrinks only inside system calls or at exit, so the largest reading is
//   the peak. Traced children run slower: their time is not taken.
// Children run without address randomisation, so their page counts repeat.
#include <sys/types.h>

#include <string>
#include <vector>

struct ChildRun {
    int status = -1;            // exit status, or 128 + signal; -1 when it could not start
    double seconds = 0;         // wall time from start to its end (untraced runs)
    long rusage_peak_kib = 0;   // getrusage's ru_maxrss
    long exact_peak_kib = 0;    // the largest VmRSS read at its system calls (traced runs)
    long launcher_kib = 0;      // the launcher's own ru_maxrss: a child's at or below it is not its own
};

class Launcher {
public:
    Launcher();  // forks the launcher: before the bench allocates anything large
    ~Launcher();
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    // Runs path with args (argv[0] is path), standard output to out_path;
    // traced for the exact peak, or timed.
    ChildRun run(const std::string& path, const std::vector<std::string>& args,
                 const std::string& out_path, bool traced);

private:
    int request_ = -1, reply_ = -1;
    pid_t pid_ = -1;
};
