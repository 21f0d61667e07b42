// What the kernel's ppdev driver and /proc show a program, served from the
// emulated box. Set by the environment of the run:
//   PEXARO_STAND_IN_PORTS  base addresses of parport0, parport1, ... (decimal,
//                          comma-separated; default "888"); the box hangs on
//                          parport0, the others have nothing attached
//   PEXARO_STAND_IN_FAIL   missing | denied (opening the device), busy | enxio
//                          (the claim), io:N (the Nth register access and all
//                          after it: the card is gone)
//   PEXARO_STAND_IN_LOG    file that receives the account of the run at exit
//   PEXARO_STAND_IN_PORT_LOG  every register access that reaches the box, in
//                          the format of pexaro-sim's --port-log
// The driver's rules are kept: exclusive use only before the first claim,
// register access only while the port is claimed, a claim ends at close.
#include "tests/stand_in/ppdev_kernel.h"

#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/port_log.h"
#include "tests/stand_in/stand_in_box.h"

namespace {

constexpr int max_ports = 8;
constexpr int not_a_port = -1;

struct Device {
    int fd = -1;         // the open device, -1 while closed
    int excl = 0;        // PPEXCL asked
    int registered = 0;  // the first claim registers the device: PPEXCL is too late
    int claimed = 0;
};

// The account the tests read.
struct Account {
    long opens = 0, excl = 0, excl_late = 0, claims = 0, forward = 0, reverse = 0;
    long writes = 0, reads = 0, unclaimed = 0, failed = 0, after_failure = 0;
    long releases = 0, dropped_at_close = 0, closes = 0, ioperm = 0, other = 0;
};

struct Kernel {
    int ports = 0;
    unsigned base[max_ports] = {};
    char fail[32] = "";
    long fail_at = 0;  // io:N
    char log[512] = "";
    Device dev[max_ports];
    Account n;
    PortLog port_log;

    Kernel()
    {
        const char* p = std::getenv("PEXARO_STAND_IN_PORTS");
        if (!p)
            p = "888";
        while (*p && ports < max_ports) {
            char* end = nullptr;
            base[ports++] = unsigned(std::strtoul(p, &end, 10));
            p = *end == ',' ? end + 1 : end + std::strlen(end);
        }
        if (const char* f = std::getenv("PEXARO_STAND_IN_FAIL")) {
            std::snprintf(fail, sizeof fail, "%s", f);
            if (std::strncmp(fail, "io:", 3) == 0)
                fail_at = std::atol(fail + 3);
        }
        if (const char* l = std::getenv("PEXARO_STAND_IN_LOG"))
            std::snprintf(log, sizeof log, "%s", l);
        if (const char* l = std::getenv("PEXARO_STAND_IN_PORT_LOG"))
            port_log.open(l);
        // Built before the account, so that it is still there when the
        // account is written.
        stand_in_box();
    }

    ~Kernel() { write_account(); }

    void write_account() const
    {
        if (!log[0])
            return;
        std::FILE* f = std::fopen(log, "w");
        if (!f)
            return;
        int open_at_exit = 0, claimed_at_exit = 0;
        for (const Device& d : dev) {
            open_at_exit += d.fd >= 0;
            claimed_at_exit += d.claimed;
        }
        std::fprintf(f,
                     "opens %ld\nexcl %ld\nexcl_late %ld\nclaims %ld\nforward %ld\nreverse %ld\n"
                     "writes %ld\nreads %ld\nunclaimed %ld\nfailed %ld\nafter_failure %ld\n"
                     "releases %ld\ndropped_at_close %ld\ncloses %ld\nioperm %ld\nother %ld\n"
                     "open_at_exit %d\nclaimed_at_exit %d\nbox_faults %d\n",
                     n.opens, n.excl, n.excl_late, n.claims, n.forward, n.reverse, n.writes, n.reads,
                     n.unclaimed, n.failed, n.after_failure, n.releases, n.dropped_at_close, n.closes,
                     n.ioperm, n.other, open_at_exit, claimed_at_exit, stand_in_box_faults());
        std::fclose(f);
    }

    int index_of(int fd) const
    {
        for (int i = 0; i < max_ports; ++i)
            if (fd >= 0 && dev[i].fd == fd)
                return i;
        return not_a_port;
    }
};

Kernel& kernel()
{
    static Kernel k;
    return k;
}

// Built when the library is loaded, before the program's own objects, so that
// it goes after them at exit: the account sees the program's last release.
const Kernel& at_load = kernel();

int refuse(int err)
{
    errno = err;
    return -1;
}

// A descriptor that the program can read, close and pass to ioctl: a file in
// memory holding the given text.
int memory_file(const char* name, const char* text)
{
    int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0)
        return fd;
    std::size_t len = std::strlen(text);
    if (write(fd, text, len) != ssize_t(len) || lseek(fd, 0, SEEK_SET) != 0)
        return -1;
    return fd;
}

// The port number in "<prefix>N<suffix>", or not_a_port.
int port_in(const char* path, const char* prefix, const char* suffix)
{
    std::size_t lp = std::strlen(prefix);
    if (std::strncmp(path, prefix, lp) != 0 || path[lp] < '0' || path[lp] > '9')
        return not_a_port;
    char* end = nullptr;
    long i = std::strtol(path + lp, &end, 10);
    return std::strcmp(end, suffix) == 0 && i < max_ports ? int(i) : not_a_port;
}

int register_io(Kernel& k, Device& d, int index, unsigned long request, unsigned char* reg)
{
    if (!d.claimed) {
        ++k.n.unclaimed;
        return refuse(EINVAL);
    }
    if (k.n.failed) {
        ++k.n.after_failure;
        return refuse(ENODEV);
    }
    if (k.fail_at && k.n.writes + k.n.reads + 1 >= k.fail_at) {
        ++k.n.failed;
        return refuse(ENODEV);
    }
    if (request == PPWDATA)
        ++k.n.writes;
    else
        ++k.n.reads;
    if (index != 0) {
        if (request == PPRSTATUS)
            *reg = 0x7f;  // nothing attached
        return 0;
    }
    // The box sees the accesses at its own port's addresses.
    PortDevice* box = stand_in_box();
    const std::uint16_t base = stand_in_box_base();
    if (request == PPWDATA) {
        box->write(base, *reg);
        if (k.port_log.out.is_open())
            k.port_log.record('W', base, *reg);
    } else {
        *reg = box->read(std::uint16_t(base + 1));
        if (k.port_log.out.is_open())
            k.port_log.record('R', std::uint16_t(base + 1), *reg);
    }
    return 0;
}

}  // namespace

int kernel_open(const char* path, int* fd, int* err)
{
    // Paths are looked at before the stand-in is: its own files (the account,
    // the port log) are opened while it is being built or taken down.
    const int proc = port_in(path, "/proc/sys/dev/parport/parport", "/base-addr");
    const int i = proc != not_a_port ? proc : port_in(path, "/dev/parport", "");
    if (i == not_a_port)
        return 0;
    Kernel& k = kernel();
    *fd = -1;
    *err = ENOENT;
    if (proc != not_a_port) {
        if (i < k.ports) {
            char text[32];
            std::snprintf(text, sizeof text, "%u\t0\n", k.base[i]);
            *fd = memory_file("base-addr", text);
        }
        return 1;
    }
    if (i >= k.ports || std::strcmp(k.fail, "missing") == 0)
        return 1;
    if (std::strcmp(k.fail, "denied") == 0) {
        *err = EACCES;
        return 1;
    }
    if (k.dev[i].fd >= 0) {
        *err = EBUSY;  // one program at a time here
        return 1;
    }
    *fd = memory_file("parport", "");
    if (*fd >= 0) {
        k.dev[i] = Device{};
        k.dev[i].fd = *fd;
        ++k.n.opens;
    }
    return 1;
}

int kernel_owns(int fd)
{
    return kernel().index_of(fd) != not_a_port;
}

int kernel_ioctl(int fd, unsigned long request, void* arg)
{
    Kernel& k = kernel();
    int i = k.index_of(fd);
    Device& d = k.dev[i];
    switch (request) {
    case PPEXCL:
        if (d.registered) {
            ++k.n.excl_late;
            return d.excl ? 0 : refuse(EINVAL);
        }
        ++k.n.excl;
        d.excl = 1;
        return 0;
    case PPCLAIM:
        if (d.claimed)
            return refuse(EINVAL);
        if (std::strcmp(k.fail, "busy") == 0)
            return refuse(EBUSY);
        if (std::strcmp(k.fail, "enxio") == 0)
            return refuse(ENXIO);
        d.registered = d.claimed = 1;
        ++k.n.claims;
        return 0;
    case PPRELEASE:
        if (!d.claimed)
            return refuse(EINVAL);
        d.claimed = 0;
        ++k.n.releases;
        return 0;
    case PPDATADIR:
        if (!d.claimed)
            return refuse(EINVAL);
        ++(*static_cast<int*>(arg) ? k.n.reverse : k.n.forward);
        return 0;
    case PPWDATA:
    case PPRSTATUS:
        return register_io(k, d, i, request, static_cast<unsigned char*>(arg));
    default:
        ++k.n.other;
        return refuse(ENOTTY);
    }
}

void kernel_close(int fd)
{
    Kernel& k = kernel();
    Device& d = k.dev[k.index_of(fd)];
    if (d.claimed)
        ++k.n.dropped_at_close;
    d = Device{};
    ++k.n.closes;
}

int kernel_ioperm()
{
    ++kernel().n.ioperm;
    return refuse(EPERM);
}
