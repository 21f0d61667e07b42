/*
 * Each action on the terminal is one short-lived tmux command sent through run, and the server
 * started by the constructor holds the state between them. Keys are sent without waiting for the
 * shell to react, so a test types, then calls wait_for before relying on the result.
 */
#include "tests/tmux_shell.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "tests/bench_support.h"

std::string find_tmux()
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/tmux").c_str(), X_OK) == 0)
            return dir + "/tmux";
    return "";
}

TmuxShell::TmuxShell(const std::string& tmux) : tmux_(tmux), socket_(dir.file("tmux.sock"))
{
    started_ = run({"new-session", "-d", "-s", "bench", "-x", "200", "-y", "50", "-c", dir.path(), "sh"}).status == 0;
}

TmuxShell::~TmuxShell()
{
    run({"kill-server"});
}

void TmuxShell::type(const std::string& text)
{
    run({"send-keys", "-t", "bench", "-l", text});
}

void TmuxShell::key(const std::string& name)
{
    run({"send-keys", "-t", "bench", name});
}

void TmuxShell::line(const std::string& text)
{
    type(text);
    key("Enter");
}

std::string TmuxShell::screen()
{
    // -S - starts at the top of the scrollback, so text that has scrolled away still counts; -J
    // rejoins lines wrapped at 200 columns.
    return run({"capture-pane", "-p", "-J", "-t", "bench", "-S", "-"}).out;
}

void TmuxShell::record(const std::string& path)
{
    run({"pipe-pane", "-t", "bench", "-o", "cat >> '" + path + "'"});
}

bool TmuxShell::wait_for(const std::string& text, std::size_t count)
{
    for (int i = 0; i < 200; ++i) {
        if (occurrences(screen(), text) >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

RunResult TmuxShell::run(std::vector<std::string> args)
{
    // Server options must come before the tmux command name, hence the insertion at the front.
    args.insert(args.begin(), {"-S", socket_, "-f", "/dev/null"});
    return run_program(tmux_, args);
}
