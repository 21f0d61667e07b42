#include "dump/port_choice.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dump/progress.h"
#include "platform/direct_device.h"
#include "platform/ftdi_port.h"
#include "platform/ppdev_device.h"
#include "sim/sim_options.h"
#include "sim/sim_rig.h"

namespace {

// "/dev/parportN": N, or -1.
int parport_index(const char* path)
{
    const char prefix[] = "/dev/parport";
    if (std::strncmp(path, prefix, sizeof prefix - 1) != 0)
        return -1;
    const char* n = path + sizeof prefix - 1;
    if (*n < '0' || *n > '9' || std::strlen(n) > 3)
        return -1;
    char* end = nullptr;
    const long v = std::strtol(n, &end, 10);
    return *end ? -1 : int(v);
}

// "0x378" or "888": an I/O base with room for its three registers, or 0.
std::uint16_t io_base(const char* text)
{
    if (*text < '0' || *text > '9')
        return 0;
    char* end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, 0);
    return errno || *end || v == 0 || v > 0xfffd ? 0 : std::uint16_t(v);
}

int check_ppdev(const char* settings, char* err, std::size_t err_size)
{
    if (!*settings || parport_index(settings) >= 0)
        return 1;
    std::snprintf(err, err_size, "ppdev:%s: the port is a ppdev device, /dev/parportN", settings);
    return 0;
}

int check_direct(const char* settings, char* err, std::size_t err_size)
{
    if (io_base(settings))
        return 1;
    std::snprintf(err, err_size, "direct:%s: ADDR is the port's I/O base, as 0x378", settings);
    return 0;
}

int check_sim(const char* settings, char* err, std::size_t err_size)
{
    std::string list = settings;
    SimOptions o;
    char why[320];
    if (parse_sim_settings(&list[0], o, why, sizeof why))
        return 1;
    std::snprintf(err, err_size, "sim: %s", why);
    return 0;
}

// The ports' own messages, as pexaro-dump's.
void say_port(int, const char* text)
{
    tell("%s\n", text);
}

std::unique_ptr<PortDevice> open_ppdev(const char* settings, int*)
{
    std::unique_ptr<PpdevDevice> port(new PpdevDevice(say_port));
    if (!port->open(*settings ? parport_index(settings) : 0)) {
        // ppdev is the default: on a machine without a printer port the
        // other ways to reach a box are what a person needs to hear of.
        if (port->no_port())
            tell("no printer port there: -p ftdi drives the box through a USB adapter "
                 "(pexaro-dump --help shows the wiring); -p sim is the emulated box\n");
        return nullptr;
    }
    return port;
}

std::unique_ptr<PortDevice> open_direct(const char* settings, int*)
{
    std::unique_ptr<DirectDevice> port(new DirectDevice);
    errno = 0;
    if (!port->open(io_base(settings))) {
        // EPERM: the process may not; anything else: the kernel (or a build
        // without port I/O, which leaves errno alone) gives none to anyone.
        const int e = errno ? errno : ENOSYS;
        if (e == EPERM)
            tell("direct:%s: no port I/O for this process - run as root (or with CAP_SYS_RAWIO) on x86, "
                 "or use ppdev:/dev/parportN\n",
                 settings);
        else
            tell("direct:%s: this kernel gives no port I/O (ioperm: %s); use ppdev:/dev/parportN\n", settings,
                 std::strerror(e));
        return nullptr;
    }
    return port;
}

// The emulated box owns the texts of its settings: the options point into them.
class SimPort final : public PortDevice {
public:
    explicit SimPort(const char* settings) : list_(settings) {}
    ~SimPort() override { rig_.close(); }
    // A file named in the settings that cannot be used is a setting's
    // error, said as the other sim: settings' are.
    int open()
    {
        char err[320];
        if (!parse_sim_settings(&list_[0], options_, err, sizeof err))
            return 0;
        return rig_.open(options_, "pexaro-dump: sim");
    }
    void write(std::uint16_t port, std::uint8_t value) override { rig_.box().write(port, value); }
    std::uint8_t read(std::uint16_t port) override { return rig_.box().read(port); }
    int run(std::uint16_t data, std::uint16_t status, const PortOp* ops, std::size_t count,
            std::uint8_t* readings) override
    {
        return rig_.box().run(data, status, ops, count, readings);
    }
    // The box hangs where its settings say; that port is the one chosen.
    std::uint16_t lpt_base(int n) override { return n == 1 ? rig_.box().lpt_base(options_.lpt) : 0; }

private:
    std::string list_;
    SimOptions options_;
    SimRig rig_;
};

std::unique_ptr<PortDevice> open_sim(const char* settings, int* bad_usage)
{
    std::unique_ptr<SimPort> port(new SimPort(settings));
    if (!port->open()) {
        *bad_usage = 1;
        return nullptr;
    }
    return port;
}

int check_ftdi(const char* settings, char* err, std::size_t err_size)
{
    FtdiSettings s;
    return parse_ftdi_settings(settings, s, err, err_size);
}

std::unique_ptr<PortDevice> open_ftdi(const char* settings, int*)
{
    return open_ftdi_port(settings, say_port);
}

// Every kind of port, and the one place a new kind goes (with its form in
// check_port's message and in the help text).
const struct Kind {
    const char* name;
    int (*check)(const char* settings, char* err, std::size_t err_size);
    std::unique_ptr<PortDevice> (*open)(const char* settings, int* bad_usage);
} kinds[] = {
    {"ppdev", check_ppdev, open_ppdev},
    {"direct", check_direct, open_direct},
    {"sim", check_sim, open_sim},
    {"ftdi", check_ftdi, open_ftdi},
};

// The entry the text names, and its settings after the colon.
const Kind* find_kind(const char* text, const char** settings)
{
    const char* colon = std::strchr(text, ':');
    const std::size_t len = colon ? std::size_t(colon - text) : std::strlen(text);
    *settings = colon ? colon + 1 : "";
    for (const Kind& k : kinds)
        if (std::strlen(k.name) == len && !std::strncmp(text, k.name, len))
            return &k;
    return nullptr;
}

}  // namespace

int check_port(const char* text, char* err, std::size_t err_size)
{
    const char* settings = nullptr;
    const Kind* k = find_kind(text, &settings);
    if (!k) {
        std::snprintf(err, err_size, "unknown port '%s': the ports are ppdev:/dev/parportN, direct:ADDR, sim[:KEY=VALUE,...] and ftdi[:KEY=VALUE,...]",
                      text);
        return 0;
    }
    return k->check(settings, err, err_size);
}

std::unique_ptr<PortDevice> open_port(const char* text, int* bad_usage)
{
    const char* settings = nullptr;
    *bad_usage = 0;
    return find_kind(text, &settings)->open(settings, bad_usage);
}
