// The USB adapter port: an FT232H or FT2232H in MPSSE mode through libftdi.
// Each program becomes one command buffer: per access a pace clock, then
// "set data bits high byte" for a write or "read data bits low byte" for a
// read slot, and "send immediate" at the end. The readings are asked for
// before the buffer goes out, so libusb collects them while the chip works
// through it and neither of the chip's buffers can fill: one round trip a
// program, however long.
#include "platform/ftdi_port.h"

#include <ftdi.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

struct Candidate {
    int vid, pid;
    const char* chip;
};
constexpr Candidate known_adapters[] = {{0x0403, 0x6014, "FT232H"}, {0x0403, 0x6010, "FT2232H"}};

constexpr char settings_list[] = "the settings are vid=, pid=, serial=, interface=A|B and rate=";

FtdiSay say_to = nullptr;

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

// "0x0403" or "1027": a number from 0 to max.
int parse_number(const char* text, long max, long* out)
{
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 0);
    if (errno || end == text || *end || v < 0 || v > max)
        return 0;
    *out = v;
    return 1;
}

class FtdiPort final : public PortDevice {
public:
    FtdiPort(ftdi_context* ctx, const FtdiSettings& s) : ctx_(ctx), settings_(s) {}
    ~FtdiPort() override
    {
        ftdi_usb_close(ctx_);
        ftdi_free(ctx_);
    }
    FtdiPort(const FtdiPort&) = delete;
    FtdiPort& operator=(const FtdiPort&) = delete;

    int set_up();

    void write(std::uint16_t port, std::uint8_t value) override
    {
        if (port != ftdi_nominal_base)
            return;
        PortOp op{value, 0};
        run(ftdi_nominal_base, ftdi_nominal_base + 1, &op, 1, nullptr);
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
    int exchange(std::size_t reads);
    int lose();

    ftdi_context* ctx_;
    FtdiSettings settings_;
    std::vector<unsigned char> commands_;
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
    commands_ = {0xaa};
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

int FtdiPort::run(std::uint16_t, std::uint16_t, const PortOp* ops, std::size_t count,
                  std::uint8_t* readings)
{
    if (failed_)
        return 0;
    commands_.clear();
    std::size_t reads = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // One TCK period before every access, so no two come closer than the
        // pace, whatever the chip's own command rate.
        if (settings_.rate) {
            commands_.push_back(CLK_BITS);
            commands_.push_back(0);
        }
        if (ops[i].read) {
            commands_.push_back(GET_BITS_LOW);
            ++reads;
        } else {
            commands_.push_back(SET_BITS_HIGH);
            commands_.push_back(ops[i].value);
            commands_.push_back(data_outputs);
        }
    }
    commands_.push_back(SEND_IMMEDIATE);
    if (!exchange(reads))
        return 0;
    // A PC port shows Busy inverted in bit 7.
    for (std::size_t k = 0; k < reads; ++k)
        readings[k] = std::uint8_t((answers_[k] & busy_pin ? 0x00 : 0x80) | ftdi_status_rest);
    return 1;
}

// The command buffer out, its answers back, all in one go. The time limits
// cover the buffer at its pace with room to spare.
int FtdiPort::exchange(std::size_t reads)
{
    long paced_ms = settings_.rate ? long(commands_.size() / 2 * 1000 / settings_.rate) : 0;
    ctx_->usb_read_timeout = ctx_->usb_write_timeout = int(5000 + 2 * paced_ms);
    answers_.resize(reads);
    ftdi_transfer_control* answers = nullptr;
    if (reads) {
        answers = ftdi_read_data_submit(ctx_, answers_.data(), int(reads));
        if (!answers)
            return lose();
    }
    if (ftdi_write_data(ctx_, commands_.data(), int(commands_.size())) != int(commands_.size())) {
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
        at += len + (end ? 1 : 0);
        char* value = std::strchr(item, '=');
        if (!value) {
            std::snprintf(err, err_size, "ftdi: '%s': a setting is KEY=VALUE; %s", item, settings_list);
            return 0;
        }
        *value++ = '\0';
        long v = 0;
        if (!std::strcmp(item, "vid") || !std::strcmp(item, "pid")) {
            if (!parse_number(value, 0xffff, &v) || v == 0) {
                std::snprintf(err, err_size, "ftdi: %s=%s: a USB id is 0x0001 to 0xffff", item, value);
                return 0;
            }
            (item[0] == 'v' ? s.vid : s.pid) = int(v);
            pid_given |= item[0] == 'p';
        } else if (!std::strcmp(item, "serial")) {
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
    if (pid_given && !s.vid)
        s.vid = 0x0403;
    return 1;
}

std::unique_ptr<PortDevice> open_ftdi_port(const char* text, FtdiSay say_with)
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
        for (const Candidate& c : known_adapters) {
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
