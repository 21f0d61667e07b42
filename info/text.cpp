/*
 * Formats counts and raw bytes for reports; both escaping functions go through escape_byte, which
 * decides byte by byte.
 */
#include "info/text.h"

#include <cstdio>

Grouped grouped(std::uint64_t n)
{
    char digits[24];
    int len = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(n));
    Grouped g;
    int o = 0;
    for (int i = 0; i < len; ++i) {
        // A comma goes in where a multiple of three digits remains: for 1048640, len is 7, so
        // before i = 1 and 4.
        if (i > 0 && (len - i) % 3 == 0)
            g.text[o++] = ',';
        g.text[o++] = digits[i];
    }
    g.text[o] = 0;
    return g;
}

namespace {

// One byte as it is printed: itself, or \xNN; returns the characters written.
int escape_byte(char byte, char* out)
{
    unsigned char c = static_cast<unsigned char>(byte);
    if (c >= 0x20 && c < 0x7f && c != '\\') {
        *out = char(c);
        return 1;
    }
    std::snprintf(out, 5, "\\x%02x", c);
    return 4;
}

}  // namespace

void field_text(const char* field, std::size_t n, char* out)
{
    // Testing n first keeps a field with no zero from being read past its end.
    for (std::size_t i = 0; i < n && field[i]; ++i)
        out += escape_byte(field[i], out);
    *out = 0;
}

std::string escaped_text(const std::string& text)
{
    std::string s;
    char e[5];
    for (char c : text)
        s.append(e, std::size_t(escape_byte(c, e)));
    return s;
}
