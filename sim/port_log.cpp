/*
 * Formats an access as a fixed ten-byte line, looking up each four-bit piece in a digit table:
 * port 0x378 with value 0x80 ends the line "0378 80".
 */
#include "sim/port_log.h"

void PortLog::record(char kind, std::uint16_t port, std::uint8_t value)
{
    static const char hex[] = "0123456789abcdef";
    const char line[10] = {kind,
                           ' ',
                           hex[port >> 12],
                           hex[port >> 8 & 15],
                           hex[port >> 4 & 15],
                           hex[port & 15],
                           ' ',
                           hex[value >> 4],
                           hex[value & 15],
                           '\n'};
    out.put(line, sizeof line);
}
