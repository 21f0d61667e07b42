#include "cart/analyse.h"

#include <cstring>

#include "cart/image.h"
#include "core/console.h"
#include "link/cart_cycles.h"

namespace {

constexpr int candidate_pages = 9;
constexpr std::uint16_t sample_size = 4096;
// Only this much of a sample decides blank and uniform: the largest page.
constexpr int decisive = 2048;

bool all_equal(const std::uint8_t* s, int n, std::uint8_t v)
{
    for (int i = 0; i < n; ++i)
        if (s[i] != v)
            return false;
    return true;
}

// pexaro's own reads: the faithful cycle, access by access, with its traces.
int direct_read(std::uint16_t bank, std::uint8_t page, std::uint16_t count, std::uint8_t* buffer)
{
    cart_read_page(bank, page, count, buffer);
    return 1;
}

}  // namespace

std::uint16_t analyse_bank(std::uint16_t bank, int* bad)
{
    return analyse_bank(bank, direct_read, bad);
}

std::uint16_t analyse_bank(std::uint16_t bank, PageReader read, int* bad)
{
    std::uint8_t sample[sample_size];
    if (bad)
        *bad = 0;
    say("ANALYSE  : BANK%d ", bank);
    for (int page = 0; page < candidate_pages; ++page) {
        if (!read(bank, std::uint8_t(page), sample_size, sample))
            return 0;
        // An empty bank reads 0xFF throughout: absent, whatever later pages hold.
        if (all_equal(sample, decisive, 0xff))
            break;
        // One repeated value would pass every mirror test: try the next page.
        if (all_equal(sample, decisive, sample[0]))
            continue;
        // The ROM ignores the counter bits above its page size, so the sample
        // repeats after one page. The spans go from the smallest up: a sample
        // that repeats every 256 bytes repeats at every larger span too. 256
        // pages of each size make the bank: 64K for 256-byte pages.
        for (std::uint16_t span : page_sizes) {
            if (std::memcmp(sample, sample + span, span) == 0) {
                say("%dK\n", span / 4);
                return span;
            }
        }
        say("Bad cartridge\n");
        if (bad)
            *bad = 1;
        return 0;
    }
    say("N/A\n");
    return 0;
}
