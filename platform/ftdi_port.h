#pragma once
// The box on a USB adapter instead of a printer port: an FT232H or FT2232H
// in MPSSE mode, through libftdi. The data register's eight lines are the
// adapter's high GPIO byte (ACBUS0-7, or BCBUS0-7 on the FT2232H's second
// channel); the box's serial output, which a PC port takes on its Busy line,
// comes in on ADBUS4 (GPIOL0). A page program goes out as one MPSSE command
// buffer and its readings come back after it: one round trip a program.
//
// The status register is presented as a PC port has it: bit 7 is the Busy
// pin inverted, the other bits read ftdi_status_rest, the idle levels a PC
// port shows for the lines the adapter does not carry.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/device.h"

constexpr std::uint8_t ftdi_status_rest = 0x5f;
// The address the layers above use for the data register: the adapter has no
// I/O space, so LPT1 is given the usual first port's address, status next.
constexpr std::uint16_t ftdi_nominal_base = 0x0378;

// Accesses a second by default: the box is only promised to keep up with a
// port that takes about 1 us an access.
constexpr long ftdi_default_rate = 1000000;
// The range rate= takes, in accesses a second (the pace clock's range).
constexpr long ftdi_min_rate = 500;
constexpr long ftdi_max_rate = 30000000;

struct FtdiSettings {
    int vid = 0;          // 0: the FT232H's and then the FT2232H's
    int pid = 0;
    char serial[64] = "";  // "": any
    int interface = 0;     // 0 channel A, 1 channel B
    long rate = ftdi_default_rate;  // 0: unpaced, at the chip's own command rate
};

// Reads "vid=0x0403,pid=0x6014,serial=...,interface=A,rate=..." (any subset,
// "" for none; rate= takes a number of accesses a second or "max"). 1, or 0
// with a message in err that names the setting and what is accepted.
int parse_ftdi_settings(const char* text, FtdiSettings& settings, char* err, std::size_t err_size);

// Opens the adapter the settings choose ("" for the first FT232H/FT2232H):
// nullptr after a message that says what to do, through say (nullptr:
// standard error).
std::unique_ptr<PortDevice> open_ftdi_port(const char* settings, PortSay say = nullptr);

// How to wire a DB-25 socket to the adapter, and the levels: the text
// pexaro-dump --help prints, which the README and the man page repeat.
extern const char ftdi_wiring_text[];
