// The value a byte takes from several reads of it: the one that at least
// two reads agree on and more reads give than any other; otherwise the byte
// has not settled, and takes the value most reads gave, the first seen of
// those given equally often.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dump/consensus.h"

namespace {

struct Case {
    std::vector<std::uint8_t> reads;  // one byte, read after read
    int settled;
    std::uint8_t value;
};

TEST(ConsensusRule, ByteSettlesOnAValueTwoReadsAgreeOnAndMostGive)
{
    const Case cases[] = {
        {{5, 5}, 1, 5},          {{5, 6}, 0, 5},          {{5, 6, 5}, 1, 5},
        {{6, 5, 5}, 1, 5},       {{5, 6, 7}, 0, 5},       {{5, 5, 6, 6}, 0, 5},
        {{5, 6, 6, 5, 6}, 1, 6}, {{5}, 0, 5},             {{1, 2, 3, 4, 5, 6, 7, 8}, 0, 1},
        {{9, 9, 9, 9, 9, 9, 9, 1}, 1, 9},
    };
    for (const Case& c : cases) {
        // Each read a page of two bytes: the case's byte, and one that never varies.
        std::vector<std::vector<std::uint8_t>> pages;
        for (std::uint8_t b : c.reads)
            pages.push_back({b, 0x42});
        std::vector<const std::uint8_t*> reads;
        for (const auto& p : pages)
            reads.push_back(p.data());
        const Votes v = count_votes(reads.data(), int(reads.size()), 0);
        EXPECT_EQ(settled(v), c.settled) << ::testing::PrintToString(c.reads);
        EXPECT_EQ(majority(v), c.value) << ::testing::PrintToString(c.reads);
        std::uint8_t out[2] = {0, 0};
        // One read settles no byte, not even the one that never varies.
        EXPECT_EQ(settle_page(reads.data(), int(reads.size()), 2, out), reads.size() >= 2 ? !c.settled : 2);
        EXPECT_EQ(out[0], c.value);
        EXPECT_EQ(out[1], 0x42);
    }
}

}  // namespace
