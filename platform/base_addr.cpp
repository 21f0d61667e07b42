/*
 * Reads a leading decimal number, storing it only once its end is checked.
 */
#include "platform/base_addr.h"

int parse_base_addr(const char* text, std::uint16_t* base)
{
    unsigned long value = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + unsigned(*p - '0');
        // Checked at each digit, so value can't overflow.
        if (value > 0xffff)
            return 0;
    }
    if (p == text || (*p != '\t' && *p != '\n' && *p != '\0'))
        return 0;
    *base = std::uint16_t(value);
    return 1;
}
