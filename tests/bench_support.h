#pragma once
// What the bench tests' tests share: the interactive tests' lines, and
// bounded waits on a child that runs one.
#include <sys/types.h>

#include <functional>
#include <string>

extern const std::string counter_key_list;  // COUNTER's five lines before its first step
extern const std::string counter_increment;
extern const std::string counter_reset_line;
extern const std::string page_aa;
extern const std::string page_55;

// How often what stands in text.
std::size_t occurrences(const std::string& text, const std::string& what);

// Waits for the child to end, 10 s at most, calling idle(10) (a wait of up to
// 10 ms that keeps its output moving) between looks. Its exit status, 128 +
// the signal that ended it, or -1 when it did not end.
int wait_child(pid_t pid, const std::function<void(int)>& idle);
