#pragma once
// What the box's latches did, read back from the data-register writes alone,
// so a test can state what each key or step should load.
#include <cstdint>
#include <string>
#include <vector>

// One entry per latch load that matters on the bench: "page aa" for a page
// latch load, "step" for a control load that raises the counter clock,
// "reset" for one that raises the counter clear. The control latch is taken
// to start at control_latch_start.
std::vector<std::string> latch_events(const std::vector<std::uint8_t>& writes);

// The data-register values of a port log ("W 0378 80" lines), in order.
std::vector<std::uint8_t> logged_writes(const std::string& log, std::uint16_t data_port = 0x378);
