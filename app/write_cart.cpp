/*
 * Traces the file name it is given and returns 1; run ignores that result.
 */
#include "app/write_cart.h"

#include "core/console.h"

int write_cart(const char* filename)
{
    trace("write_cart() called with <%s>\n\n", filename);
    return 1;
}
