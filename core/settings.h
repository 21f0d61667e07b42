#pragma once
// The run's settings and the cartridge's name and maker. Only the command line
// (app/) writes them, once, while it reads its arguments; every layer reads them.
#include <cstdint>

extern std::int16_t lpt_number;  // -pX: code of X minus code of '0'
extern int debug_mode;           // -d
extern int quiet_mode;           // -q
extern int verify_after_read;    // on; -n turns it off

constexpr int cartname_max = 32;
constexpr int manuf_max = 16;
extern char cartname[cartname_max + 1];
extern char manuf[manuf_max + 1];

// Back to the start values, so that one process can run many command lines.
void reset_settings();
