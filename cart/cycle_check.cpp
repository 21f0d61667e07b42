#include "cart/cycle_check.h"

#include <cstdio>
#include <initializer_list>

#include "link/page_program.h"

namespace {

// Reads the page with both cycles. 1 when they agree, 0 when not (why says
// how), -1 when the port failed; *varied tells whether the page's bytes
// (the faithful ones) are not all one value.
int compare_page(std::uint16_t bank, std::uint8_t page, std::uint16_t size, char* why, std::size_t why_size,
                 int* varied)
{
    std::uint8_t faithful[page_program_max_count];
    std::uint8_t fast[page_program_max_count];
    if (!read_page_program(Cycle::faithful, bank, page, size, faithful) ||
        !read_page_program(Cycle::fast, bank, page, size, fast))
        return -1;
    unsigned differ = 0, first = 0;
    *varied = 0;
    for (unsigned i = 0; i < size; ++i) {
        if (faithful[i] != faithful[0])
            *varied = 1;
        if (fast[i] != faithful[i] && differ++ == 0)
            first = i;
    }
    if (differ == 0)
        return 1;
    std::snprintf(why, why_size, "bank %d page %d: %u of %u bytes differ, the first at offset %u (fast %02x, faithful %02x)",
                  bank, page, differ, unsigned(size), first, fast[first], faithful[first]);
    return 0;
}

}  // namespace

int fast_cycle_agrees(std::uint16_t bank0_page_size, std::uint16_t bank1_page_size, char* why,
                      std::size_t why_size)
{
    const std::uint16_t size[2] = {bank0_page_size, bank1_page_size};
    for (std::uint16_t bank = 0; bank < 2; ++bank) {
        if (size[bank] == 0)
            continue;
        for (const int step : {1, -1}) {
            const int start = step > 0 ? 0 : 255;
            for (int i = 0; i < sample_search; ++i) {
                int varied = 0;
                const int r = compare_page(bank, std::uint8_t(start + step * i), size[bank], why, why_size, &varied);
                if (r != 1)
                    return r;
                if (varied)
                    break;
            }
        }
    }
    return 1;
}
