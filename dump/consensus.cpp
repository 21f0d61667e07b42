/*
 * Settles a page byte by byte: settle_page copies a byte whose reads all agree, and otherwise
 * tallies them, takes the leading value and counts the byte as unsettled if that lead is tied or
 * rests on one read.
 */
#include "dump/consensus.h"

Votes count_votes(const std::uint8_t* const* reads, int n, std::size_t offset)
{
    Votes v{};
    for (int r = 0; r < n; ++r) {
        const std::uint8_t b = reads[r][offset];
        int k = 0;
        while (k < v.kinds && v.value[k] != b)
            ++k;
        if (k == v.kinds) {
            v.value[k] = b;
            v.count[k] = 0;
            ++v.kinds;
        }
        ++v.count[k];
    }
    return v;
}

namespace {

int most(const Votes& v)
{
    int best = 0;
    for (int k = 1; k < v.kinds; ++k)
        if (v.count[k] > v.count[best])
            best = k;
    return best;
}

}  // namespace

int settled(const Votes& v)
{
    const int best = most(v);
    if (v.count[best] < 2)
        return 0;
    // Reads 5, 5, 7, 7 give counts 2 and 2, so 0, while majority still gives 5.
    for (int k = 0; k < v.kinds; ++k)
        if (k != best && v.count[k] == v.count[best])
            return 0;
    return 1;
}

std::uint8_t majority(const Votes& v)
{
    return v.value[most(v)];
}

int settle_page(const std::uint8_t* const* reads, int n, std::size_t size, std::uint8_t* out)
{
    int unsettled = 0;
    for (std::size_t o = 0; o < size; ++o) {
        // Reads that agree with the first are the common case: one compare.
        int same = 1;
        for (int r = 1; r < n && same; ++r)
            same = reads[r][o] == reads[0][o];
        // A single read has nothing to disagree with, so it goes to the tally, where its count of
        // 1 leaves the byte unsettled.
        if (same && n >= 2) {
            out[o] = reads[0][o];
            continue;
        }
        const Votes v = count_votes(reads, n, o);
        out[o] = majority(v);
        unsettled += !settled(v);
    }
    return unsettled;
}
