/*
 * Records a box's port accesses through a tap, one byte each, then replays them on a box or walks
 * them without one to time the loop alone.
 */
#include "bench/port_stream.h"

#include "link/shift_link.h"

namespace {

void tap(void* context, const Box&, char kind, std::uint16_t port, std::uint8_t value)
{
    PortStream& s = *static_cast<PortStream*>(context);
    ++s.count;
    if (kind == 'W') {
        if (s.data_port == 0)
            s.data_port = port;
        if (port != s.data_port || value == 0)
            s.foreign = 1;
        // The box latches a cartridge byte once per rise of the read strobe.
        if (value & ~s.last_write & read_strobe)
            ++s.cart_bytes;
        // Updated only after the strobe test, which needs the previous value to see a rise.
        s.last_write = value;
    } else {
        if (s.status_port == 0)
            s.status_port = port;
        if (port != s.status_port)
            s.foreign = 1;
        s.status_sum += value;
        // A read is stored as 0: writing 5, then reading 0x80, keeps 5, 0 and adds 0x80 to the
        // sum.
        value = 0;
    }
    s.accesses.push_back(value);
}

}  // namespace

void record_into(Box& box, PortStream& s)
{
    // The tap writes through this pointer, so s must outlive the recording.
    box.set_tap(tap, &s);
}

unsigned long replay(Box& box, const PortStream& s)
{
    unsigned long sum = 0;
    for (std::uint8_t a : s.accesses) {
        if (a)
            box.write(s.data_port, a);
        else
            sum += box.read(s.status_port);
    }
    return sum;
}

unsigned long walk(const PortStream& s)
{
    unsigned long reads = 0;
    volatile std::uint8_t sink = 0;  // each write lands somewhere, as in the box
    for (std::uint8_t a : s.accesses) {
        // Branches on the same test as replay, so the loop costs compare.
        if (a)
            sink = a;
        else
            ++reads;
    }
    (void)sink;
    return reads;
}
