#pragma once
// A shell on a terminal of its own, for the tests of what a person sees:
// a tmux server with a private socket and no user configuration, running one
// shell in a scratch folder. Keys are typed with send-keys and the screen is
// read with capture-pane; the server is killed with the object.
#include <string>
#include <vector>

#include "tests/test_support.h"

// tmux's path on PATH, or empty when it is not installed.
std::string find_tmux();

class TmuxShell {
public:
    TempDir dir;

    explicit TmuxShell(const std::string& tmux);
    ~TmuxShell();
    bool started() const { return started_; }

    // Typed as it stands: no key names.
    void type(const std::string& text);
    void key(const std::string& name);
    void line(const std::string& text);
    std::string screen();
    // Everything the terminal receives from now on, byte for byte, into path.
    void record(const std::string& path);

    // Reads the screen until text stands on it count times (10 s at most).
    bool wait_for(const std::string& text, std::size_t count = 1);

private:
    std::string tmux_, socket_;
    bool started_ = false;

    RunResult run(std::vector<std::string> args);
};
