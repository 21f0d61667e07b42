/*
 * Link-wide state: accesses reach the port only while recorder is null.
 */
#include "link/port_registers.h"

std::uint16_t data_port = 0;
std::uint16_t status_port = 0;
std::uint16_t control_port = 0;
ProgramRecorder* recorder = nullptr;
