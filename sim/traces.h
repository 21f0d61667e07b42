#pragma once
// What a run of the box leaves beside the tool's output: the port log and the
// waveform, each written only when its file is open.
#include "sim/box.h"
#include "sim/port_log.h"
#include "sim/vcd.h"

struct Traces {
    PortLog log;
    Vcd vcd;
};

// Feeds the open traces from the box after every access and flushes them on
// the way out of a violation. The box costs one branch per access when
// neither is open.
void connect_traces(Box& box, Traces& traces);
