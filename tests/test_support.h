#pragma once
// What the tests share: running a program as a user would, scratch folders,
// and synthetic cartridge data.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct RunResult {
    std::string out;  // standard output, byte for byte
    std::string err;  // standard error
    int status;       // exit status, or 128 + signal
};

// Runs the program with the arguments (argv[0] is added) and the given text
// as standard input, in the folder cwd (empty: the current one).
RunResult run_program(const std::string& path, const std::vector<std::string>& args,
                      const std::string& input = "", const std::string& cwd = "");
// run_program with these variables set in the environment, and unset after.
using Env = std::vector<std::pair<std::string, std::string>>;
RunResult run_with_env(const std::string& path, const std::vector<std::string>& args, const Env& env,
                       const std::string& cwd = "");
// The same in two steps, for a test that acts on the program while it runs:
// start_program returns at once (in_child, when given, runs in the child just
// before the program starts), finish_program waits for its end.
struct Running {
    int pid;
    std::string dir;  // holds the standard streams' files
    std::string out_path() const { return dir + "/stdout"; }
};
Running start_program(const std::string& path, const std::vector<std::string>& args,
                      void (*in_child)() = nullptr, const std::string& input = "");
// With seconds > 0, a program still running then is killed (status 128 + 9):
// a test of something that must not hang ends whatever happens.
RunResult finish_program(const Running& running, int seconds = 0);
// For in_child: run as the ordinary user nobody where the tests run as root.
// The child ends with status 125 where that fails.
void become_nobody();

// pexaro-sim with these arguments.
RunResult run_sim(const std::vector<std::string>& args, const std::string& input = "",
                  const std::string& cwd = "");

// A fresh folder, removed with everything in it at the end of its scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::vector<std::uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);
// The same for texts: the file's bytes as they are ("" when it cannot be read).
std::string read_text(const std::string& path);
void write_text(const std::string& path, const std::string& text);

// The stand-ins' account of a run: a "name count" line for each thing they
// count. Empty when there is no such file.
using Account = std::map<std::string, long>;
Account read_account(const std::string& path);

// Pseudo-random bytes, the same for the same seed: a ROM whose pages never
// repeat inside themselves.
std::vector<std::uint8_t> random_bytes(std::size_t n, std::uint32_t seed);
// A bank of 256 pages of page_size random bytes.
std::vector<std::uint8_t> random_rom(std::size_t page_size, std::uint32_t seed);

// An image file's bytes: the header with these page sizes, name and maker
// (version 1), then data. Built byte by byte as the format lays them down,
// without the product's image code.
std::vector<std::uint8_t> image_bytes(std::uint16_t bank0_page_size, std::uint16_t bank1_page_size,
                                      const std::vector<std::uint8_t>& data,
                                      const std::string& name, const std::string& maker);

// The progress text as a terminal receives it: the text, then its backspaces.
std::string progress_text(const char* fmt, int bank, int page, int backspaces);
// A whole bank's progress texts, pages 1 to 256.
std::string progress_run(const char* fmt, int bank, int backspaces);
