#include "cart/cycle_check.h"

#include <cstdio>
#include <initializer_list>

#include "link/page_program.h"

namespace {

// 1 when got is the faithful bytes, 0 when not (why says how).
int same(const std::uint8_t* got, const std::uint8_t* faithful, std::uint16_t size, const char* cycle,
         std::uint16_t bank, std::uint8_t page, char* why, std::size_t why_size)
{
    unsigned differ = 0, first = 0;
    for (unsigned i = 0; i < size; ++i)
        if (got[i] != faithful[i] && differ++ == 0)
            first = i;
    if (differ == 0)
        return 1;
    std::snprintf(why, why_size, "bank %d page %d: %u of %u bytes differ, the first at offset %u (%s %02x, faithful %02x)",
                  bank, page, differ, unsigned(size), first, cycle, got[first], faithful[first]);
    return 0;
}

// Reads the page with the faithful cycle and the fast one, and with both
// banks at once when pair is set. 1 when they agree, 0 when not (why says
// how), -1 when the port failed; *varied tells whether the page's bytes (the
// faithful ones) are not all one value.
int compare_page(std::uint16_t bank, std::uint8_t page, std::uint16_t size, int pair, char* why,
                 std::size_t why_size, int* varied)
{
    static std::uint8_t faithful[page_program_max_count], fast[page_program_max_count];
    static std::uint8_t both[2][page_program_max_count];
    if (!read_page_program(Cycle::faithful, bank, page, size, faithful) ||
        !read_page_program(Cycle::fast, bank, page, size, fast) ||
        (pair && !read_page_pair_program(page, size, both[0], both[1])))
        return -1;
    *varied = 0;
    for (unsigned i = 0; i < size && !*varied; ++i)
        *varied = faithful[i] != faithful[0];
    return same(fast, faithful, size, "fast", bank, page, why, why_size) &&
           (!pair || same(both[bank], faithful, size, "both banks", bank, page, why, why_size));
}

}  // namespace

int fast_cycle_agrees(std::uint16_t bank0_page_size, std::uint16_t bank1_page_size, char* why,
                      std::size_t why_size)
{
    const std::uint16_t size[2] = {bank0_page_size, bank1_page_size};
    // Banks of one page size are read both at once: that cycle is checked too.
    const int pair = size[0] != 0 && size[0] == size[1];
    for (std::uint16_t bank = 0; bank < 2; ++bank) {
        if (size[bank] == 0)
            continue;
        for (const int step : {1, -1}) {
            const int start = step > 0 ? 0 : 255;
            for (int i = 0; i < sample_search; ++i) {
                int varied = 0;
                const int r = compare_page(bank, std::uint8_t(start + step * i), size[bank], pair, why, why_size,
                                           &varied);
                if (r != 1)
                    return r;
                if (varied)
                    break;
            }
        }
    }
    return 1;
}
