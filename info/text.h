#pragma once
// Small pieces of text that the reports share.
#include <cstddef>
#include <cstdint>
#include <string>

// A count with its thousands grouped: 1048640 as "1,048,640".
struct Grouped {
    char text[32];
};
Grouped grouped(std::uint64_t n);

// A fixed-size text field of the header up to its first zero, with bytes
// that are not printable ASCII (and the backslash) as \xNN. room: 4n + 1.
void field_text(const char* field, std::size_t n, char* out);

// The same escaping for a text from elsewhere (a database's names), so that
// no file can send the terminal control sequences.
std::string escaped_text(const std::string& text);
