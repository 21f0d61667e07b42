#pragma once
// The keyboard behind key_waiting and read_key (platform.h). By default it is
// the process's standard input: a terminal, or a pipe or file that scripts
// feed. Tests attach a source of their own, as they attach a port device.

class KeySource {
public:
    virtual ~KeySource() = default;
    virtual int waiting() = 0;  // as key_waiting
    virtual int take() = 0;     // as read_key
};

// The source that answers from now on; nullptr goes back to standard input.
void attach_key_source(KeySource* source);

// Held by a test for as long as it reads keys. On a terminal it switches input
// to one key at a time without echo (Ctrl-C still interrupts) and puts the
// terminal back as it was when it goes out of scope, at exit, and on SIGINT,
// SIGTERM, SIGHUP and SIGQUIT; Ctrl-Z gives the terminal back while stopped.
// It does nothing when standard input is no terminal or a source is attached.
class KeyboardGuard {
public:
    KeyboardGuard();
    ~KeyboardGuard();
    KeyboardGuard(const KeyboardGuard&) = delete;
    KeyboardGuard& operator=(const KeyboardGuard&) = delete;

private:
    bool switched_;
};
