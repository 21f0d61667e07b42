/*
 * Runs programs as child processes with their standard streams in files, and builds the files, ROM
 * data and expected texts that tests use. spawn forks the child and collect waits for it and reads
 * back what it wrote. run_program does both in one call, while start_program and finish_program
 * split them so that a test can act while the child runs. The two halves share a directory holding
 * the stream files, which has to last until collect has read them.
 */
#include "tests/test_support.h"

#include <fcntl.h>
#include <ftw.h>
#include <csignal>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Called by nftw for each entry. FTW_DEPTH hands over a directory after its contents, so remove
// finds it empty; FTW_PHYS keeps the walk from following symbolic links out of the tree. A nonzero
// result stops the walk.
int remove_entry(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path);
}

}  // namespace

namespace {

pid_t spawn(const std::string& path, const std::vector<std::string>& args, const std::string& io,
            const std::string& input, const std::string& cwd, void (*in_child)())
{
    const std::string in = io + "/stdin", out = io + "/stdout", err = io + "/stderr";
    {
        // The inner block closes the stream, so the whole input is on disk before the child opens
        // it.
        std::ofstream f(in, std::ios::binary);
        f << input;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // Text still buffered at the fork would exist in both processes and could be written twice.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int fi = open(in.c_str(), O_RDONLY);
        int fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fi < 0 || fo < 0 || fe < 0 || dup2(fi, 0) < 0 || dup2(fo, 1) < 0 || dup2(fe, 2) < 0)
            _exit(126);
        // The directory changes before execv, so a relative program path is looked up from cwd.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        // Runs after the stream files are open, so a hook that gives up privileges, such as
        // become_nobody, doesn't lose them.
        if (in_child)
            in_child();
        execv(path.c_str(), argv.data());
        // 127 means the exec failed, 126 that the setup before it did. _exit skips the exit
        // handlers inherited from the test.
        _exit(127);
    }
    return pid;
}

RunResult collect(pid_t pid, const std::string& io, int seconds)
{
    int wstatus = 0;
    // With seconds at 0 the wait has no limit. Otherwise ms adds up the sleeps: a limit of 2 kills
    // the child after 200 sleeps of 10 ms.
    if (seconds > 0) {
        // Polled, so that no signal handler or thread of the test is needed.
        for (int ms = 0; waitpid(pid, &wstatus, WNOHANG) == 0; ms += 10) {
            if (ms >= seconds * 1000) {
                kill(pid, SIGKILL);
                // Reaps the killed child and fetches its status, which becomes 128 + 9 = 137
                // below.
                waitpid(pid, &wstatus, 0);
                break;
            }
            usleep(10000);
        }
    } else {
        waitpid(pid, &wstatus, 0);
    }
    RunResult r;
    r.out = slurp(io + "/stdout");
    r.err = slurp(io + "/stderr");
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return r;
}

}  // namespace

RunResult run_program(const std::string& path, const std::vector<std::string>& args,
                      const std::string& input, const std::string& cwd)
{
    // Outlives the return expression, so the output is read before the directory goes.
    TempDir io;
    return collect(spawn(path, args, io.path(), input, cwd, nullptr), io.path(), 0);
}

RunResult run_with_env(const std::string& path, const std::vector<std::string>& args, const Env& env,
                       const std::string& cwd)
{
    // Set in the test's own environment, which execv passes on; the child has ended before the
    // names are unset.
    for (const auto& e : env)
        setenv(e.first.c_str(), e.second.c_str(), 1);
    RunResult r = run_program(path, args, "", cwd);
    for (const auto& e : env)
        unsetenv(e.first.c_str());
    return r;
}

Running start_program(const std::string& path, const std::vector<std::string>& args,
                      void (*in_child)(), const std::string& input)
{
    char tmpl[] = "/tmp/pexaro-run-XXXXXX";
    if (!mkdtemp(tmpl))
        throw std::runtime_error("mkdtemp failed");
    // Not a TempDir, because the directory must survive this function; finish_program removes it.
    Running r{0, tmpl};
    r.pid = spawn(path, args, r.dir, input, "", in_child);
    return r;
}

RunResult finish_program(const Running& running, int seconds)
{
    RunResult r = collect(running.pid, running.dir, seconds);
    nftw(running.dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    return r;
}

void become_nobody()
{
    // Groups go first, since after setuid the process may no longer change them. Without root this
    // does nothing.
    if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
        _exit(125);
}

RunResult run_sim(const std::vector<std::string>& args, const std::string& input, const std::string& cwd)
{
    return run_program(PEXARO_SIM_PATH, args, input, cwd);
}

TempDir::TempDir()
{
    char tmpl[] = "/tmp/pexaro-test-XXXXXX";
    if (!mkdtemp(tmpl))
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir()
{
    nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string read_text(const std::string& path)
{
    return slurp(path);
}

void write_text(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::uint8_t> read_file(const std::string& path)
{
    std::string s = slurp(path);
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::uint8_t> random_bytes(std::size_t n, std::uint32_t seed)
{
    std::vector<std::uint8_t> v(n);
    // A zero state would stay zero through every shift and xor, so seed 0 is replaced.
    std::uint32_t x = seed ? seed : 0x9e3779b9u;
    for (std::uint8_t& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = std::uint8_t(x >> 24);
    }
    return v;
}

std::vector<std::uint8_t> random_rom(std::size_t page_size, std::uint32_t seed)
{
    return random_bytes(page_size * 256, seed);
}

std::vector<std::uint8_t> image_bytes(std::uint16_t bank0_page_size, std::uint16_t bank1_page_size,
                                      const std::vector<std::uint8_t>& data,
                                      const std::string& name, const std::string& maker)
{
    // Sized once: the data goes in after the header, nothing grows.
    std::vector<std::uint8_t> img(64 + data.size(), 0);
    img[0] = 'L', img[1] = 'Y', img[2] = 'N', img[3] = 'X';
    // Page sizes are stored low byte first: 512 (0x0200) becomes 0x00, 0x02.
    img[4] = std::uint8_t(bank0_page_size), img[5] = std::uint8_t(bank0_page_size >> 8);
    img[6] = std::uint8_t(bank1_page_size), img[7] = std::uint8_t(bank1_page_size >> 8);
    img[8] = 1;
    // The name is cut at 32 bytes, ending just before the maker at 42; shorter ones keep the zero
    // fill.
    for (std::size_t i = 0; i < name.size() && i < 32; ++i)
        img[10 + i] = std::uint8_t(name[i]);
    for (std::size_t i = 0; i < maker.size() && i < 16; ++i)
        img[42 + i] = std::uint8_t(maker[i]);
    std::copy(data.begin(), data.end(), img.begin() + 64);
    return img;
}

std::string progress_text(const char* fmt, int bank, int page, int backspaces)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, bank, page);
    return std::string(buf) + std::string(std::size_t(backspaces), '\b');
}

std::string progress_run(const char* fmt, int bank, int backspaces)
{
    std::string s;
    // Pages count from 1, so the last text shows 256.
    for (int p = 1; p <= 256; ++p)
        s += progress_text(fmt, bank, p, backspaces);
    return s;
}

Account read_account(const std::string& path)
{
    Account a;
    std::ifstream in(path);
    std::string key;
    long value = 0;
    // Stops at the first pair that doesn't parse; a missing file gives an empty account.
    while (in >> key >> value)
        a[key] = value;
    return a;
}
