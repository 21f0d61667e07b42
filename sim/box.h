#pragma once
// The emulated PEXARO box: a device behind the platform seam that sees each
// data-register write and each status-register read as the port's lines
// carry them, and checks the host's protocol as it goes.
//
// Use from a test or another front:
//
//   Cartridge cart;
//   make_cartridge(cart, rom0, rom1);   // std::vector<std::uint8_t>; empty = absent bank
//   BoxSetup setup;                     // LPT1, attached, no faults,
//   setup.exit_on_violation = 0;        //   and record violations instead of exiting
//   Box box(cart, setup);               // Box box(cart) exits on a violation
//   attach_device(&box);                // platform/device.h
//   ... run the host ...
//   attach_device(nullptr);
//   box.violations(), box.violation()   // how many, and the first one's message
//   box.chain(), box.control(), box.page(), box.write_latch(), box.counter()
//
// demo_cartridge() is the built-in cartridge; Cartridge() an empty box.
//
// What the box does:
// - the 32-stage chain (all zero at power-on) moves on each rising edge of the
//   shift clock and takes the serial-data bit into its first stage; status
//   bit 7 shows the last stage inverted, the other status bits read 0x5f;
// - while a strobe is high its latch takes its chain byte: control chain byte
//   1 (the stages nearest the input), page byte 2, write data byte 3;
// - control bit 7 high holds the address counter at 0, bit 6 going high
//   steps it; bank 0 is selected while bit 0 is low, bank 1 while bit 1 is;
// - the read strobe held for two writes loads chain byte 4 (the output end)
//   with the selected bank's byte at (page latch, counter).
// The write pulse and the write-cycle bit do nothing: the banks are ROM.
// What the box checks, each a violation at the access that breaks it: only
// the nine values of the link are written; serial data stands one write
// before each rising clock; every strobe rises from the idle value and falls
// to it; the read strobe rises with one bank selected, at least four writes
// after the control strobe fell, and is held two writes; control bits 3 to 5
// keep the value of the first load.
// At power-on the control latch reads 0xFF (both banks deselected, counter
// held at 0); the page and write latches read 0.
#include <cstdint>

#include "platform/device.h"
#include "sim/cartridge.h"
#include "sim/faults.h"

struct BoxSetup {
    int lpt = 1;                // the printer port the box hangs on, 1 to 3
    int attached = 1;           // 0: the port has nothing on it (status 0x7f)
    int exit_on_violation = 1;  // 0: count violations and keep the first message
    Faults faults;              // none by default
};

class Box;
// Called after every port access, with the box's state after it ('W' or 'R').
using BoxTap = void (*)(void* context, const Box& box, char kind, std::uint16_t port, std::uint8_t value);
// Called on the way out of a violation, after standard output is flushed and
// before the message: for the port log and waveform to flush.
using BoxExitHook = void (*)(void* context);

class Box final : public PortDevice {
public:
    explicit Box(Cartridge cart, const BoxSetup& setup = BoxSetup());

    void write(std::uint16_t port, std::uint8_t value) override;
    std::uint8_t read(std::uint16_t port) override;
    std::uint16_t lpt_base(int n) override;

    void set_tap(BoxTap tap, void* context);
    void set_exit_hook(BoxExitHook hook, void* context);

    // The state, for tests and the waveform.
    std::uint32_t chain() const { return chain_; }  // chain byte 1 in bits 0-7, byte 4 in 24-31
    std::uint8_t control() const { return control_; }
    std::uint8_t page() const { return page_; }
    std::uint8_t write_latch() const { return write_latch_; }
    std::uint32_t counter() const { return counter_; }
    std::uint8_t data_register() const { return data_; }  // the last value written
    int serial_in() const { return int(chain_ >> 31); }   // the last stage
    unsigned long accesses() const { return accesses_; }  // port accesses so far
    int violations() const { return violations_; }
    // The first violation's message ("pexaro-sim: protocol violation at port
    // access N: ..."), empty when there was none.
    const char* violation() const { return first_violation_; }

private:
    void take(std::uint8_t v);
    void after_access(char kind, std::uint16_t port, std::uint8_t value);
    void strobe_lines(std::uint8_t v, std::uint8_t prev);
    void load_control(std::uint8_t v);
    void read_strobe_rises();
    void read_strobe_falls();
    std::uint8_t selected_byte();
    std::uint8_t faulty_byte(int bank);
    void shifted_with_faults();
    std::uint8_t status();
    std::uint8_t other_port(std::uint16_t port) const;
    void bad_value(std::uint8_t v);
    void violate(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void raise();

    Cartridge cart_;
    Faults faults_;
    FaultRng rng_;
    std::uint32_t data_port_, status_port_;  // out of the 16-bit range with no box attached
    int exit_on_violation_;

    std::uint32_t chain_ = 0;
    std::uint8_t data_ = 0;
    std::uint8_t control_ = 0xff, page_ = 0, write_latch_ = 0;
    std::uint32_t counter_ = 0;
    std::uint32_t since_control_ = 4;  // writes since the control strobe fell, up to 4
    int strobe_writes_ = 0;            // writes the read strobe has been high
    int strobe_ok_ = 0;                // the strobe rose with one bank selected in time
    int loaded_ = 0;                   // the control latch has been loaded once
    unsigned long accesses_ = 0;

    // Fault state.
    std::uint32_t edges_ = 0;       // shift clock edges since power-on
    std::uint32_t since_load_ = 8;  // edges since the read strobe loaded chain byte 4, up to 8
    long strobes_ = 0;              // read strobes served
    int flaky_offset_ = -1;
    std::uint8_t flaky_xor_ = 0;
    std::uint8_t drift_reads_ = 0;  // reads of the drifting byte so far

    BoxTap tap_ = nullptr;
    void* tap_context_ = nullptr;
    BoxExitHook exit_hook_ = nullptr;
    void* exit_context_ = nullptr;

    int after_ = 0;    // a tap, or a violation to raise: the access has more to do
    int pending_ = 0;  // a violation found in this access, raised at its end
    int violations_ = 0;
    char message_[200] = "";
    char first_violation_[200] = "";
};
