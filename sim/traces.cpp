/*
 * Joins the box to its traces: a tap passes each access to whichever files are open, and an exit
 * hook empties their buffers, which would otherwise be lost.
 */
#include "sim/traces.h"

namespace {

void tap(void* context, const Box& box, char kind, std::uint16_t port, std::uint8_t value)
{
    Traces& t = *static_cast<Traces*>(context);
    if (t.log.out.is_open())
        t.log.record(kind, port, value);
    if (t.vcd.out.is_open())
        t.vcd.sample(box.accesses(), box);
}

void flush(void* context)
{
    Traces& t = *static_cast<Traces*>(context);
    t.log.out.flush();
    t.vcd.out.flush();
}

}  // namespace

void connect_traces(Box& box, Traces& traces)
{
    if (traces.log.out.is_open() || traces.vcd.out.is_open())
        box.set_tap(tap, &traces);
    box.set_exit_hook(flush, &traces);
}
