#include "info/text.h"

#include <cstdio>

Grouped grouped(std::uint64_t n)
{
    char digits[24];
    int len = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(n));
    Grouped g;
    int o = 0;
    for (int i = 0; i < len; ++i) {
        if (i > 0 && (len - i) % 3 == 0)
            g.text[o++] = ',';
        g.text[o++] = digits[i];
    }
    g.text[o] = 0;
    return g;
}

void field_text(const char* field, std::size_t n, char* out)
{
    for (std::size_t i = 0; i < n && field[i]; ++i) {
        unsigned char c = static_cast<unsigned char>(field[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            *out++ = char(c);
        } else {
            std::snprintf(out, 5, "\\x%02x", c);
            out += 4;
        }
    }
    *out = 0;
}
