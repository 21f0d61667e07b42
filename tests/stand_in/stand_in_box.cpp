// The emulated box of sim/ on the stand-in's parport0, with the cartridge
// that pexaro-sim would hold for the same files:
//   PEXARO_STAND_IN_BANK0, PEXARO_STAND_IN_BANK1  raw ROM files, as pexaro-sim's
//                          --bank0 and --bank1; neither: the demo cartridge
// A protocol violation ends the run with status 3, as in pexaro-sim.
#include "tests/stand_in/stand_in_box.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "sim/box.h"

Cartridge stand_in_cartridge()
{
    const char* file[2] = {std::getenv("PEXARO_STAND_IN_BANK0"), std::getenv("PEXARO_STAND_IN_BANK1")};
    if (!file[0] && !file[1])
        return demo_cartridge();
    Cartridge cart;
    for (int b = 0; b < 2; ++b) {
        char err[256];
        if (file[b] && !load_rom_file(file[b], cart.rom[b], err, sizeof err)) {
            std::fprintf(stderr, "stand-in: bank %d %s: %s\n", b, file[b], err);
            std::exit(2);
        }
    }
    return cart;
}

PortDevice* stand_in_box()
{
    static Box box(stand_in_cartridge());
    return &box;
}

std::uint16_t stand_in_box_base()
{
    return stand_in_box()->lpt_base(1);
}

int stand_in_box_faults()
{
    return static_cast<Box*>(stand_in_box())->violations();
}
