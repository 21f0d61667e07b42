/*
 * Finds the port, then loads the box's control latch from the host's copy, so the two agree from
 * the start.
 */
#include "link/printer_port.h"

#include "core/console.h"
#include "link/port_registers.h"
#include "link/shift_link.h"
#include "platform/platform.h"

int init_printer_port(std::int16_t n)
{
    if (n < 1 || n > 4)
        return 0;
    std::uint16_t base = lpt_base_address(n);
    if (base == 0)
        return 0;
    data_port = base;
    status_port = std::uint16_t(base + 1);
    control_port = std::uint16_t(base + 2);

    trace("\nPrinter port initialised OK: LPT%d\n", n);
    trace("Data    I/O 0x%04x\n", data_port);
    trace("Status  I/O 0x%04x\n", status_port);
    trace("Control I/O 0x%04x\n\n", control_port);

    // Needs data_port set above, because the load is itself a run of data-register writes.
    pexaro_write_control(control_latch);
    return 1;
}

void reset_link()
{
    // Only host variables change; nothing is sent to the box.
    data_port = status_port = control_port = 0;
    control_latch = control_latch_start;
}
