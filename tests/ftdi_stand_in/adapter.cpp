/*
 * Runs the command bytes a program sends to its USB adapter against an emulated box and counts
 * what happens. take() splits each write into commands for run_command(), which sets pins or the
 * clock, reads or writes the box, and queues answers that give() later hands out in order. Time is
 * simulated: clock-only commands advance now_ns_, while access_time() measures the gaps between
 * box accesses and carries out a planned pull. The counters sit in one process-wide Account that
 * outlasts an Adapter, so buffer numbers run on across reopens until that account is reset.
 */
#include "tests/ftdi_stand_in/adapter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/stand_in/stand_in_box.h"

namespace {

// MPSSE commands, as FTDI's application note numbers them.
constexpr unsigned char set_low = 0x80, get_low = 0x81, set_high = 0x82, get_high = 0x83;
constexpr unsigned char loopback_on = 0x84, loopback_off = 0x85, tck_divisor = 0x86;
constexpr unsigned char send_immediate = 0x87, div5_off = 0x8a, div5_on = 0x8b;
constexpr unsigned char three_phase_on = 0x8c, three_phase_off = 0x8d;
constexpr unsigned char clock_bits = 0x8e, clock_bytes = 0x8f;
constexpr unsigned char adaptive_on = 0x96, adaptive_off = 0x97;

// The wiring: Busy (DB-25 pin 11) on ADBUS4; the inputs nobody drives read
// high through the chip's pull-ups.
constexpr std::uint8_t busy_pin = 0x10;
constexpr std::uint8_t status_busy = 0x80;  // where a PC port shows it, inverted

BoxSetup quiet_box()
{
    BoxSetup setup;
    setup.exit_on_violation = 0;
    return setup;
}

}  // namespace

Scenario read_scenario()
{
    Scenario s;
    const char* text = std::getenv("PEXARO_FTDI_STAND_IN");
    if (!text)
        return s;
    char copy[256];
    // strtok writes into the string it splits, so it gets a copy and the environment stays intact;
    // text past 255 characters is dropped.
    std::snprintf(copy, sizeof copy, "%s", text);
    for (char* item = std::strtok(copy, ","); item; item = std::strtok(nullptr, ",")) {
        if (!std::strcmp(item, "absent"))
            s.absent = 1;
        else if (!std::strcmp(item, "chip=2232h"))
            s.pid = 0x6010, s.type = 4;
        else if (!std::strcmp(item, "chip=4232h"))
            s.pid = 0x6011, s.type = 5;
        else if (!std::strncmp(item, "serial=", 7))
            std::snprintf(s.serial, sizeof s.serial, "%s", item + 7);
        else if (!std::strcmp(item, "permission"))
            s.permission = 1;
        else if (!std::strcmp(item, "sio"))
            s.sio = 1;
        else if (!std::strcmp(item, "held"))
            s.held = 1;
        else if (!std::strncmp(item, "unplug=", 7))
            s.unplug = std::atol(item + 7);
        else if (!std::strncmp(item, "unplug-page=", 12))
            s.unplug_page = std::atol(item + 12);
        else if (!std::strncmp(item, "slow=", 5))
            s.slow_ns = std::atol(item + 5);
        else {
            // A misspelt setting ends the process; passed over, it would let a test run under a
            // scenario it did not ask for.
            std::fprintf(stderr, "ftdi stand-in: unknown setting %s\n", item);
            std::exit(2);
        }
    }
    return s;
}

Account& account()
{
    // Account holds plain numbers and has a trivial destructor, which is what lets a destructor
    // running at exit still read it.
    static Account a;
    return a;
}

void write_account()
{
    const char* path = std::getenv("PEXARO_FTDI_STAND_IN_LOG");
    if (!path)
        return;
    // Mode "w" starts the file afresh, so after several calls the figures of the last one stand.
    std::FILE* f = std::fopen(path, "w");
    if (!f)
        return;
    const Account& a = account();
    std::fprintf(f,
                 "calls %ld\nopens %ld\ninterface %ld\nround_trips %ld\nanswer_reads %ld\nbox_buffers %ld\nsingle_buffers %ld\n"
                 "page_buffers %ld\nusb_out %ld\n"
                 "usb_in %ld\nbox_writes %ld\nbox_reads %ld\npaces %ld\nbad_commands %ld\nnot_mpsse %ld\n"
                 "undriven %ld\nmin_gap_ns %ld\nlost %ld\nviolations %ld\n",
                 a.calls, a.opens, a.interface, a.round_trips, a.answer_reads, a.box_buffers, a.single_buffers,
                 a.page_buffers, a.usb_out, a.usb_in,
                 a.box_writes, a.box_reads, a.paces, a.bad_commands, a.not_mpsse, a.undriven, a.min_gap_ns,
                 a.lost, a.violations);
    std::fclose(f);
}

Adapter::Adapter(const Scenario& scenario)
    : scenario_(scenario), box_(stand_in_cartridge(), quiet_box()), data_(box_.lpt_base(1))
{
    // Without this period_ns_ would stay 0, and paces sent before the first divisor command would
    // take no time.
    set_clock();
}

// The length includes the command byte itself. An unknown byte counts as 1, so whatever follows it
// is read as the next command.
int Adapter::command_length(unsigned char op) const
{
    switch (op) {
    case set_low:
    case set_high:
    case tck_divisor:
    case clock_bytes:
        return 3;
    case clock_bits:
        return 2;
    default:
        return 1;
    }
}

int Adapter::take(const unsigned char* bytes, int size)
{
    if (gone_)
        return 0;
    Account& a = account();
    a.usb_out += size;
    if (!mpsse_) {
        a.not_mpsse += size;
        return 1;
    }
    // For a pull in the middle of this buffer: its accesses beforehand.
    if (scenario_.unplug || scenario_.unplug_page) {
        // The pull has to be placed before anything runs, so the buffer is scanned once for its
        // accesses. With 5 of them cut_ becomes 2: two go through and the third finds the adapter
        // gone.
        long accesses = 0, reads = 0;
        for (int i = 0; i < size; i += command_length(bytes[i])) {
            accesses += bytes[i] == set_high || bytes[i] == get_low;
            reads += bytes[i] == get_low;
        }
        if ((scenario_.unplug && accesses && a.box_buffers + 1 == scenario_.unplug) ||
            (scenario_.unplug_page && reads >= 64 && a.page_buffers + 1 == scenario_.unplug_page))
            cut_ = accesses / 2;
    }
    // Remembered so that the difference after the run tells how many accesses this buffer really
    // made.
    const long writes = a.box_writes, reads = a.box_reads;
    int i = 0;
    // A command the last buffer ended in the middle of.
    while (have_ && i < size) {
        command_[have_++] = bytes[i++];
        if (have_ == command_length(command_[0])) {
            have_ = 0;
            run_command(command_);
        }
    }
    while (i < size && !gone_) {
        const int n = command_length(bytes[i]);
        if (i + n > size) {
            // The tail of a split command waits in command_ for the next take(); a 3-byte command
            // can leave one or two bytes here.
            for (; i < size; ++i)
                command_[have_++] = bytes[i];
            break;
        }
        run_command(bytes + i);
        i += n;
    }
    const long accesses = a.box_writes - writes + a.box_reads - reads;
    if (accesses) {
        ++a.box_buffers;
        a.single_buffers += accesses == 1;
        a.page_buffers += a.box_reads - reads >= 64;
    }
    a.violations = box_.violations();
    return !gone_;
}

// An empty queue gives 0 at once, with no waiting. For the byte count, 511 answers need two
// packets and so add 515.
int Adapter::give(unsigned char* buf, int size)
{
    int n = 0;
    while (n < size && !answers_.empty()) {
        buf[n++] = answers_.front();
        answers_.pop_front();
    }
    // 510 bytes of answers a packet behind its two modem status bytes.
    account().usb_in += n + 2 * ((n + 509) / 510);
    return n;
}

// TCK = base / ((1 + divisor) * 2), base 60 MHz or 12 MHz with divide-by-5.
void Adapter::set_clock()
{
    // With divisor 0 a period is about 166.7 ns on the 12 MHz base and 33.3 ns on the 60 MHz one.
    const double base_hz = div5_ ? 12e6 : 60e6;
    period_ns_ = (1 + divisor_) * 2 * 1e9 / base_hz;
}

double Adapter::access_time()
{
    Account& a = account();
    double gap = -1;
    if (last_access_ns_ >= 0) {
        // Only paces move now_ns_, so two accesses with no pace between them are 0 ns apart.
        gap = now_ns_ - last_access_ns_;
        if (a.min_gap_ns < 0 || long(gap + 0.5) < a.min_gap_ns)
            a.min_gap_ns = long(gap + 0.5);
    }
    last_access_ns_ = now_ns_;
    // cut_ counts down once per access and stays at -1 when no pull is due; the access that finds
    // it at 0 is the one that fails.
    if (cut_ >= 0 && cut_-- == 0)
        gone_ = 1;
    return gap;
}

void Adapter::run_command(const unsigned char* command)
{
    Account& a = account();
    switch (command[0]) {
    case set_high: {
        const double gap = access_time();
        if (gone_)
            return;
        if (command[2] != 0xff)
            ++a.undriven;
        ++a.box_writes;
        // A lost write still counts in box_writes but never reaches the box. The first access has
        // gap -1 and cannot be lost, and a slow_ns of 0 loses nothing.
        if (gap >= 0 && gap + 0.5 < scenario_.slow_ns)
            ++a.lost;
        else
            box_.write(data_, command[1]);
        break;
    }
    case get_low: {
        access_time();
        if (gone_)
            return;
        ++a.box_reads;
        int busy = !(box_.read(data_ + 1) & status_busy);
        // Output pins read back the value set, input pins read 1, and Busy follows the box. With
        // direction 0x0b and value 0 the answer is 0xf4 when busy and 0xe4 when not.
        std::uint8_t pins = std::uint8_t((low_value_ & low_dir_) | (~low_dir_ & ~busy_pin) | (busy ? busy_pin : 0));
        if (low_dir_ & busy_pin)
            ++a.undriven;  // driving the pin the box drives
        answers_.push_back(pins);
        break;
    }
    case get_high:
        answers_.push_back(0xff);
        break;
    case set_low:
        low_value_ = command[1];
        low_dir_ = command[2];
        break;
    case tck_divisor:
        // The low byte comes first, and the new period applies to later paces only.
        divisor_ = unsigned(command[1] | command[2] << 8);
        set_clock();
        break;
    case div5_off:
    case div5_on:
        div5_ = command[0] == div5_on;
        set_clock();
        break;
    case clock_bits:
        ++a.paces;
        // The count is sent less one: 7 means 8 periods.
        now_ns_ += (command[1] + 1) * period_ns_;
        break;
    case clock_bytes:
        ++a.paces;
        // Also less one, in units of 8 periods: a count of 0 lasts 8 periods, about 1333 ns at the
        // reset clock.
        now_ns_ += 8.0 * ((command[1] | command[2] << 8) + 1) * period_ns_;
        break;
    case send_immediate:
    case loopback_on:
    case loopback_off:
    case three_phase_on:
    case three_phase_off:
    case adaptive_on:
    case adaptive_off:
        break;
    default:
        // An unknown command is answered with 0xfa and the command.
        ++a.bad_commands;
        answers_.push_back(0xfa);
        answers_.push_back(command[0]);
        break;
    }
}
