#pragma once
// The USB adapter the stand-in for libftdi plays, seen from the hardware's
// side: an FT232H (or FT2232H) whose MPSSE runs the command bytes it is sent,
// wired to the emulated box as the wiring table says (the high GPIO byte to
// the data pins 2-9, the box's Busy pin 11 to ADBUS4).
//
// Its clock model: every command takes no time at all (the fastest chip
// there could be), and only the clock-only commands move time on, by their
// TCK periods. A pace that holds in this model holds on any chip.
//
// What the stand-in is set to, PEXARO_FTDI_STAND_IN, comma-separated:
//   absent       no adapter on the bus
//   chip=2232h   an FT2232H (0403:6010); chip=4232h an FT4232H (0403:6011);
//                default an FT232H (0403:6014)
//   serial=S     its serial number (default PX000001)
//   permission   the device node may not be opened
//   sio          ftdi_sio holds the interface: opened only by a context
//                that lets libftdi detach it
//   held         ftdi_sio holds the interface and may not be detached
//   unplug=N     pulled out in the middle of the N-th command buffer that
//                drives the box, after half of its accesses
//   unplug-page=N  the same in the N-th buffer that reads a page (64 read
//                slots or more)
//   slow=NS      a box that keeps up only with writes at least NS apart:
//                one that comes sooner is lost
// The box holds the stand-ins' cartridge (PEXARO_STAND_IN_BANK0 and _BANK1).
#include <cstdint>
#include <deque>
#include <memory>

#include "sim/box.h"

struct Scenario {
    int absent = 0;
    int vid = 0x0403, pid = 0x6014;
    int type = 6;  // libftdi's TYPE_232H
    char serial[64] = "PX000001";
    int permission = 0;
    int sio = 0;
    int held = 0;
    long unplug = 0;
    long unplug_page = 0;
    long slow_ns = 0;
};

Scenario read_scenario();

// What the stand-in saw, written as "name value" lines to the file
// PEXARO_FTDI_STAND_IN_LOG names.
struct Account {
    long calls = 0;        // libftdi calls of any kind
    long opens = 0;
    long interface = -1;   // the one opened: 0 for A, 1 for B
    long round_trips = 0;  // command buffers written
    long answer_reads = 0;  // calls that collected answers
    long box_buffers = 0;  // command buffers that drove the box
    long single_buffers = 0;  // of them, those of a single access
    long page_buffers = 0;    // and those that read a page
    long usb_out = 0;      // bytes to the chip
    long usb_in = 0;       // bytes from it, with two status bytes a packet
    long box_writes = 0, box_reads = 0;
    long paces = 0;        // clock-only commands
    long bad_commands = 0;  // command bytes the MPSSE does not know
    long not_mpsse = 0;    // bytes sent before MPSSE mode was set
    long undriven = 0;     // data-register writes with a line left undriven
    long min_gap_ns = -1;  // the closest two box accesses came
    long lost = 0;         // writes a slow box missed
    long violations = 0;   // the box's protocol violations
};

Account& account();
void write_account();

class Adapter {
public:
    explicit Adapter(const Scenario& scenario);

    // The bytes of one write call, run. 0 when the adapter was pulled out
    // on the way: it is gone from then on.
    int take(const unsigned char* bytes, int size);
    // Up to size answers, in order: how many there were.
    int give(unsigned char* buf, int size);
    void set_mpsse(int on) { mpsse_ = on; }
    int gone() const { return gone_; }
    int violations() const { return box_.violations(); }

private:
    void run_command(const unsigned char* command);
    int command_length(unsigned char op) const;
    // Time since the last access (-1 for the first); the pull happens here.
    double access_time();
    void set_clock();

    Scenario scenario_;
    Box box_;
    std::uint16_t data_;  // the box's data register
    int mpsse_ = 0;
    int gone_ = 0;
    long cut_ = -1;  // box accesses left before the pull, in this buffer
    std::deque<unsigned char> answers_;
    unsigned char command_[4] = {};
    int have_ = 0;
    // The clock: 12 MHz base (divide-by-5 on) after reset, as the H chips.
    int div5_ = 1;
    unsigned divisor_ = 0;
    double period_ns_ = 0;
    double now_ns_ = 0, last_access_ns_ = -1;
    std::uint8_t low_value_ = 0, low_dir_ = 0;
};
