/*
 * Builds the emulated box from parsed settings and holds it, with its traces, for the length of a
 * run. The cartridge is loaded first and moved into the box; the box must exist before the
 * waveform opens, since that file starts with the box's state. Failures are reported under the
 * setting's name as the user gave it. The box can be fetched only once open has succeeded.
 */
#include "sim/sim_rig.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/console.h"
#include "sim/cartridge.h"

namespace {

// The cartridge the settings put in the box; the setting and the message of
// a file that cannot be used otherwise.
int load_cartridge(const SimOptions& o, Cartridge& cart, const char** setting, const char** path,
                   char* err, std::size_t err_size)
{
    if (o.no_cart) {
        cart = Cartridge();
        return 1;
    }
    if (o.image) {
        *setting = "image";
        *path = o.image;
        return load_image_file(o.image, cart, err, err_size);
    }
    if (!o.bank[0] && !o.bank[1]) {
        cart = demo_cartridge();
        return 1;
    }
    static const char* const name[2] = {"bank0", "bank1"};
    for (int b = 0; b < 2; ++b) {
        *setting = name[b];
        *path = o.bank[b];
        // The names are set before the load, so a failure is reported against this bank. A bank
        // not given stays as it was in the caller's fresh Cartridge.
        if (o.bank[b] && !load_rom_file(o.bank[b], cart.rom[b], err, err_size))
            return 0;
    }
    return 1;
}

}  // namespace

int SimRig::file_error(const char* setting, const char* path, const char* what) const
{
    complain("%s: %s%s%s%s: %s\n", program_, options_.prefix, setting, setting_joint(options_.prefix), path,
             what);
    return 0;
}

int SimRig::open(const SimOptions& o, const char* program)
{
    options_ = o;
    program_ = program;
    Cartridge cart;
    const char* setting = "";
    const char* path = "";
    char err[256];
    if (!load_cartridge(o, cart, &setting, &path, err, sizeof err))
        return file_error(setting, path, err);

    BoxSetup setup;
    setup.lpt = o.lpt;
    setup.attached = !o.no_box;
    setup.faults = o.faults;
    box_.reset(new Box(std::move(cart), setup));
    if (o.port_log && !traces_.log.open(o.port_log))
        return file_error("port-log", o.port_log, std::strerror(errno));
    if (o.vcd && !traces_.vcd.open(o.vcd, *box_))
        return file_error("vcd", o.vcd, std::strerror(errno));
    // This comes last because the box is tapped only for traces already open.
    connect_traces(*box_, traces_);
    return 1;
}

int SimRig::close()
{
    // Closing writes what is still buffered, so a full disk may show only here; ok() is read
    // afterwards.
    traces_.log.out.close();
    traces_.vcd.out.close();
    const struct {
        const OutFile& out;
        const char* setting;
        const char* path;
    } traces[] = {{traces_.log.out, "port-log", options_.port_log}, {traces_.vcd.out, "vcd", options_.vcd}};
    int ok = 1;
    for (const auto& t : traces) {
        if (t.out.ok())
            continue;
        char what[128];
        std::snprintf(what, sizeof what, "write failed: %s", std::strerror(t.out.error()));
        ok = file_error(t.setting, t.path, what);
    }
    return ok;
}
