/*
 * Defines the run-wide settings; each start value stands here and in reset_settings, so change
 * both.
 */
#include "core/settings.h"

std::int16_t lpt_number = 1;
int debug_mode = 0;
int quiet_mode = 0;
int verify_after_read = 1;
char cartname[cartname_max + 1];
char manuf[manuf_max + 1];

void reset_settings()
{
    lpt_number = 1;
    debug_mode = 0;
    quiet_mode = 0;
    verify_after_read = 1;
    cartname[0] = '\0';
    manuf[0] = '\0';
}
