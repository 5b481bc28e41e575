// Sizes as `ls -h` shows them: where the unit changes, where the decimal
// goes, and that a size is rounded up, never shown smaller than it is.
#include "kdat/human_size.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(HumanSize, ShowsSizesAsLsDoesAcrossEveryBound) {
    constexpr std::uint64_t K = 1024, M = K * K, G = M * K, T = G * K, E = T * K * K;
    const struct {
        std::uint64_t bytes;
        const char* shown;
    } cases[] = {
        {0, "0"},
        {1, "1"},
        {1023, "1023"},
        {1024, "1.0K"},
        {1025, "1.1K"},  // up, not to the nearest
        {1536, "1.5K"},
        {1537, "1.6K"},
        {9 * K + 921, "9.9K"},  // just under 9.9K
        {9 * K + 922, "10K"},   // just over: the tenths round up into the tens
        {10 * K - 1, "10K"},
        {10 * K, "10K"},
        {10 * K + 1, "11K"},
        {M - K, "1023K"},
        {M - 1, "1.0M"},  // 1023.999K rounds up into the next unit
        {M, "1.0M"},
        {M + 1, "1.1M"},
        {100 * M, "100M"},
        {G, "1.0G"},
        {std::numeric_limits<std::uint32_t>::max(), "4.0G"},
        {T, "1.0T"},
        {1536 * G, "1.5T"},
        {E, "1.0E"},
        {std::numeric_limits<std::uint64_t>::max(), "16E"},
    };
    for (const auto& c : cases) EXPECT_EQ(humanSize(c.bytes), c.shown) << c.bytes;
}

}  // namespace
