// The USB adapter port: an FT232H or FT2232H in MPSSE mode through libftdi.
// Each program becomes one command buffer: per access a pace clock, then
// "set data bits high byte" for a write or "read data bits low byte" for a
// read slot, and "send immediate" at the end. The readings are asked for
// before the buffer goes out, so libusb collects them while the chip works
// through it and neither of the chip's buffers can fill: one round trip a
// program, however long.
#include "platform/ftdi_port.h"

#include <ftdi.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

// The lines: ACBUS0-7 carry the data register, ADBUS4 brings Busy in.
// ADBUS0 (TCK) runs the pace clock and is left unconnected, as is ADBUS1 (TDI),
// an output of the MPSSE that no command here moves.
constexpr std::uint8_t busy_pin = 0x10;
constexpr std::uint8_t low_outputs = 0x03;
constexpr std::uint8_t data_outputs = 0xff;

// The MPSSE clock with the divide-by-5 off: TCK = 60 MHz / ((1 + divisor) * 2).
constexpr long tck_base_hz = 30000000;

// The USB ids looked for when the settings give none: FT232H, then FT2232H.
struct UsbId {
    int vid, pid;
};
constexpr UsbId known_adapters[] = {{0x0403, 0x6014}, {0x0403, 0x6010}};

PortSay say_to = nullptr;

// A message for the person: through the front's own printer, or on standard
// error. mid_run: the one said when the adapter is lost in mid-run.
void say(int mid_run, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void say(int mid_run, const char* fmt, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    if (say_to)
        say_to(mid_run, text);
    else
        std::fprintf(stderr, "%s%s\n", mid_run ? "\n" : "", text);
}

// Single writes wait in the command buffer for the next read, program or
// close, so that a run of them costs no round trip of its own: the box sees
// them in the same order, paced the same, and nothing can tell before a read.
class FtdiPort final : public PortDevice {
public:
    FtdiPort(ftdi_context* ctx, const FtdiSettings& s) : ctx_(ctx), settings_(s) {}
    ~FtdiPort() override
    {
        if (!failed_ && !commands_.empty())
            exchange(0);
        ftdi_usb_close(ctx_);
        ftdi_free(ctx_);
    }
    FtdiPort(const FtdiPort&) = delete;
    FtdiPort& operator=(const FtdiPort&) = delete;

    int set_up();

    void write(std::uint16_t port, std::uint8_t value) override
    {
        if (port != ftdi_nominal_base || failed_)
            return;
        const PortOp op{value, 0};
        add(&op, 1);
        if (commands_.size() >= writes_held)
            exchange(0);
    }
    std::uint8_t read(std::uint16_t port) override
    {
        std::uint8_t value = 0xff;
        if (port != ftdi_nominal_base + 1)
            return value;
        PortOp op{0, 1};
        run(ftdi_nominal_base, ftdi_nominal_base + 1, &op, 1, &value);
        return value;
    }
    int run(std::uint16_t data, std::uint16_t status, const PortOp* ops, std::size_t count,
            std::uint8_t* readings) override;
    std::uint16_t lpt_base(int n) override { return n == 1 ? ftdi_nominal_base : 0; }
    int failed() const override { return failed_; }

private:
    // Writes held back at the most, in command bytes: a few USB packets.
    static constexpr std::size_t writes_held = 4096;

    std::size_t add(const PortOp* ops, std::size_t count);
    int exchange(std::size_t reads);
    int lose();

    ftdi_context* ctx_;
    FtdiSettings settings_;
    std::vector<unsigned char> commands_;  // not sent yet
    std::vector<unsigned char> answers_;
    int failed_ = 0;
};

// Set-up sent once: clock at the pace, no loopback, ADBUS0 and 1 driven low,
// the rest of the low byte inputs. The data lines stay as they are until the
// first write drives them.
int FtdiPort::set_up()
{
    if (ftdi_usb_reset(ctx_) < 0 || ftdi_set_latency_timer(ctx_, 1) < 0 ||
        ftdi_set_bitmode(ctx_, 0, BITMODE_RESET) < 0 || ftdi_set_bitmode(ctx_, 0, BITMODE_MPSSE) < 0 ||
        ftdi_tcioflush(ctx_) < 0) {
        say(0, "Couldn't put the USB adapter in MPSSE mode (%s)", ftdi_get_error_string(ctx_));
        return 0;
    }
    // An unknown command is answered with 0xfa and the command: the chip is
    // in MPSSE mode and nothing stale is left in its buffers.
    commands_ = {0xaa, SEND_IMMEDIATE};
    if (!exchange(2))
        return 0;
    if (answers_[0] != 0xfa || answers_[1] != 0xaa) {
        say(0, "The USB adapter doesn't answer as an MPSSE does (%02x %02x) - is it an FT232H or FT2232H?",
            answers_[0], answers_[1]);
        return 0;
    }
    long divisor = settings_.rate ? (tck_base_hz + settings_.rate - 1) / settings_.rate - 1 : 0;
    commands_ = {DIS_DIV_5,     DIS_ADAPTIVE, DIS_3_PHASE, TCK_DIVISOR, (unsigned char)(divisor & 0xff),
                 (unsigned char)(divisor >> 8), LOOPBACK_END, SET_BITS_LOW, 0x00, low_outputs};
    return exchange(0);
}

// One TCK period before every access, so no two come closer than the pace,
// whatever the chip's own command rate. Room is made for the longest. The
// number of read slots.
std::size_t FtdiPort::add(const PortOp* ops, std::size_t count)
{
    std::size_t reads = 0;
    const std::size_t at = commands_.size();
    commands_.resize(at + count * 5);
    unsigned char* c = commands_.data() + at;
    for (std::size_t i = 0; i < count; ++i) {
        if (settings_.rate) {
            *c++ = CLK_BITS;
            *c++ = 0;
        }
        if (ops[i].read) {
            ++reads;
            *c++ = GET_BITS_LOW;
        } else {
            *c++ = SET_BITS_HIGH;
            *c++ = ops[i].value;
            *c++ = data_outputs;
        }
    }
    commands_.resize(std::size_t(c - commands_.data()));
    return reads;
}

int FtdiPort::run(std::uint16_t, std::uint16_t, const PortOp* ops, std::size_t count,
                  std::uint8_t* readings)
{
    if (failed_)
        return 0;
    const std::size_t reads = add(ops, count);
    commands_.push_back(SEND_IMMEDIATE);
    if (!exchange(reads))
        return 0;
    // A PC port shows Busy inverted in bit 7.
    for (std::size_t k = 0; k < reads; ++k)
        readings[k] = std::uint8_t((answers_[k] & busy_pin ? 0x00 : 0x80) | ftdi_status_rest);
    return 1;
}

// The command buffer out, its answers back, all in one go; the buffer is
// empty after it. The time limits cover it at its pace with room to spare.
int FtdiPort::exchange(std::size_t reads)
{
    long paced_ms = settings_.rate ? long(commands_.size() / 2 * 1000 / settings_.rate) : 0;
    ctx_->usb_read_timeout = ctx_->usb_write_timeout = int(5000 + 2 * paced_ms);
    const int size = int(commands_.size());
    answers_.resize(reads);
    ftdi_transfer_control* answers = nullptr;
    if (reads) {
        answers = ftdi_read_data_submit(ctx_, answers_.data(), int(reads));
        if (!answers)
            return lose();
    }
    const int written = ftdi_write_data(ctx_, commands_.data(), size);
    commands_.clear();
    if (written != size) {
        if (answers) {
            timeval none{0, 0};
            ftdi_transfer_data_cancel(answers, &none);
        }
        return lose();
    }
    if (answers && ftdi_transfer_data_done(answers) != int(reads))
        return lose();
    return 1;
}

// Unplugged, or its driver gone: said once, and the adapter is left alone.
// The line starts afresh: it may come in the middle of a progress line.
int FtdiPort::lose()
{
    say(1, "The USB adapter stopped answering (%s) - check its cable and plug it in again",
        ftdi_get_error_string(ctx_));
    failed_ = 1;
    return 0;
}

void report_open_error(ftdi_context* ctx, int result, const FtdiSettings& s, int vid, int pid)
{
    if (result == -4 || result == -8)
        say(0,
            "No permission to use the USB adapter %04x:%04x - install the udev rule (udev/60-pexaro-ftdi.rules, "
            "installed by make install) in /etc/udev/rules.d, load it (sudo udevadm control --reload-rules && "
            "sudo udevadm trigger) and plug the adapter in again",
            vid, pid);
    else if (result == -5)
        say(0,
            "The USB adapter %04x:%04x interface %c is held by another driver: the kernel's serial driver "
            "ftdi_sio, which could not be detached (unload it: sudo rmmod ftdi_sio), or another program using "
            "the adapter",
            vid, pid, 'A' + s.interface);
    else
        say(0, "Couldn't open the USB adapter %04x:%04x (%s)", vid, pid, ftdi_get_error_string(ctx));
}

void report_not_found(const FtdiSettings& s)
{
    char looked[96];
    if (s.vid)
        std::snprintf(looked, sizeof looked, "%04x:%04x", s.vid, s.pid);
    else
        std::snprintf(looked, sizeof looked, "an FT232H (0403:6014) or FT2232H (0403:6010)");
    say(0, "No USB adapter found: looked for %s%s%s - plug it in; lsusb lists what is there", looked,
        s.serial[0] ? " with serial " : "", s.serial);
}

}  // namespace

std::unique_ptr<PortDevice> open_ftdi_port(const char* text, PortSay say_with)
{
    say_to = say_with;
    FtdiSettings s;
    char err[160];
    if (!parse_ftdi_settings(text, s, err, sizeof err)) {
        say(0, "%s", err);
        return nullptr;
    }
    ftdi_context* ctx = ftdi_new();
    if (!ctx) {
        say(0, "Couldn't start libftdi");
        return nullptr;
    }
    ctx->module_detach_mode = AUTO_DETACH_SIO_MODULE;
    ftdi_set_interface(ctx, s.interface ? INTERFACE_B : INTERFACE_A);
    const char* serial = s.serial[0] ? s.serial : nullptr;
    int result = -3, vid = s.vid, pid = s.pid;
    if (s.vid) {
        result = ftdi_usb_open_desc_index(ctx, vid, pid, nullptr, serial, 0);
    } else {
        for (const UsbId& c : known_adapters) {
            vid = c.vid;
            pid = c.pid;
            result = ftdi_usb_open_desc_index(ctx, vid, pid, nullptr, serial, 0);
            if (result != -3)
                break;
        }
    }
    if (result < 0) {
        if (result == -3)
            report_not_found(s);
        else
            report_open_error(ctx, result, s, vid, pid);
        ftdi_free(ctx);
        return nullptr;
    }
    // The pace clock and the high GPIO byte are the H series' own.
    if (ctx->type != TYPE_232H && ctx->type != TYPE_2232H) {
        say(0, "The USB adapter %04x:%04x is not an FT232H or FT2232H: its MPSSE can't drive the box", vid, pid);
        ftdi_usb_close(ctx);
        ftdi_free(ctx);
        return nullptr;
    }
    auto port = std::make_unique<FtdiPort>(ctx, s);
    if (!port->set_up())
        return nullptr;
    return port;
}
