// The USB adapter port's settings and its wiring: known to every build,
// with or without libftdi.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ftdi_port.h"

namespace {

// Appended to the two errors a misspelt item can raise, a missing '=' and an unknown name, so a
// new setting has to be added here as well as to the chain of comparisons below.
constexpr char settings_list[] = "the settings are vid=, pid=, serial=, interface=A|B and rate=";

// "0x0403" or "1027": a number from 0 to max.
int parse_number(const char* text, long max, long* out)
{
    char* end = nullptr;
    errno = 0;
    // Base 0 lets the prefix choose: 0x is hexadecimal and a leading 0 is octal, so "010" reads as
    // 8. strtol reports overflow only through errno, hence the clearing above; end catches an
    // empty value and trailing characters such as "12x". On failure *out is left alone.
    long v = std::strtol(text, &end, 0);
    if (errno || end == text || *end || v < 0 || v > max)
        return 0;
    *out = v;
    return 1;
}

}  // namespace

// Takes one comma-separated item at a time, splits it at its first '=' and stores it at once. A
// repeated setting therefore keeps its last value, and after a 0 the settings may be partly
// filled. text must not be null.
int parse_ftdi_settings(const char* text, FtdiSettings& s, char* err, std::size_t err_size)
{
    s = FtdiSettings();
    int pid_given = 0;
    const char* at = text;
    while (*at) {
        const char* end = std::strchr(at, ',');
        std::size_t len = end ? std::size_t(end - at) : std::strlen(at);
        char item[96];
        if (len >= sizeof item) {
            std::snprintf(err, err_size, "ftdi: '%.40s...': too long for a setting", at);
            return 0;
        }
        std::memcpy(item, at, len);
        item[len] = '\0';
        // Steps over the comma if there was one, otherwise onto the terminator, which ends the
        // loop. A trailing comma is thus accepted, while an empty item between two commas fails
        // for want of '='.
        at += len + (end ? 1 : 0);
        char* value = std::strchr(item, '=');
        if (!value) {
            std::snprintf(err, err_size, "ftdi: '%s': a setting is KEY=VALUE; %s", item, settings_list);
            return 0;
        }
        *value++ = '\0';
        long v = 0;
        if (!std::strcmp(item, "vid") || !std::strcmp(item, "pid")) {
            // Zero is refused because in FtdiSettings it means that no id was chosen.
            if (!parse_number(value, 0xffff, &v) || v == 0) {
                std::snprintf(err, err_size, "ftdi: %s=%s: a USB id is 0x0001 to 0xffff", item, value);
                return 0;
            }
            (item[0] == 'v' ? s.vid : s.pid) = int(v);
            pid_given |= item[0] == 'p';
        } else if (!std::strcmp(item, "serial")) {
            // At most 63 characters pass, which leaves room for the terminator in the strcpy
            // below.
            if (!*value || std::strlen(value) >= sizeof s.serial) {
                std::snprintf(err, err_size, "ftdi: serial=%s: the serial is the adapter's serial number, as lsusb -v shows it", value);
                return 0;
            }
            std::strcpy(s.serial, value);
        } else if (!std::strcmp(item, "interface")) {
            if ((value[0] != 'A' && value[0] != 'B') || value[1]) {
                std::snprintf(err, err_size, "ftdi: interface=%s: the interface is A or B", value);
                return 0;
            }
            s.interface = value[0] - 'A';
        } else if (!std::strcmp(item, "rate")) {
            if (!std::strcmp(value, "max")) {
                // Zero stands for unpaced and comes only from "max": a typed 0 is below
                // ftdi_min_rate and is refused.
                s.rate = 0;
            } else if (!parse_number(value, ftdi_max_rate, &v) || v < ftdi_min_rate) {
                std::snprintf(err, err_size, "ftdi: rate=%s: the rate is accesses a second, %ld to %ld, or max", value,
                              ftdi_min_rate, ftdi_max_rate);
                return 0;
            } else {
                s.rate = v;
            }
        } else {
            std::snprintf(err, err_size, "ftdi: unknown setting '%s': %s", item, settings_list);
            return 0;
        }
    }
    if (s.vid && !pid_given) {
        std::snprintf(err, err_size, "ftdi: vid= needs pid= beside it");
        return 0;
    }
    // A pid alone gets FTDI's vendor id: "pid=0x6014" gives 0x0403 and 0x6014. With neither given,
    // both stay 0.
    if (pid_given && !s.vid)
        s.vid = 0x0403;
    return 1;
}

// The header's extern declaration gives this const array external linkage; without that include it
// would be local to this file.
const char ftdi_wiring_text[] =
    "Wiring the box's DB-25 plug to an FT232H (or channel A of an FT2232H;\n"
    "channel B, interface=B, uses BCBUS and BDBUS in place of ACBUS and ADBUS):\n"
    "\n"
    "  DB-25 pin   printer-port line   adapter pin\n"
    "  2           D0                  ACBUS0\n"
    "  3           D1                  ACBUS1\n"
    "  4           D2                  ACBUS2\n"
    "  5           D3                  ACBUS3\n"
    "  6           D4                  ACBUS4\n"
    "  7           D5                  ACBUS5\n"
    "  8           D6                  ACBUS6\n"
    "  9           D7                  ACBUS7\n"
    "  11          Busy                ADBUS4 (GPIOL0)\n"
    "  18-25       ground              GND\n"
    "\n"
    "Leave the other pins unconnected: ADBUS0 carries the pace clock.\n"
    "Levels: the adapter drives 3.3 V and takes 5 V on its inputs; a box that\n"
    "wants 5 V levels needs a buffer (a 74HCT245 or similar, powered from 5 V)\n"
    "between the adapter's ACBUS pins and the DB-25's data pins.\n";
