// The read-ahead's ring: reads in order get their bytes, the thread runs
// ahead of them and ends when they stop or a fault ends the bytes, and its
// slot comes back.
#include "mounting/inflate_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kRing = 64 * 1024;
constexpr std::size_t kRead = 10 * 1000;

unsigned char byteAt(std::uint64_t offset) {
    return static_cast<unsigned char>(offset * 7 + (offset >> 9));
}

// Gives the entry's bytes up to `faultAt`, where they stop for good.
struct FakeEntry {
    std::uint64_t size;
    std::uint64_t faultAt = UINT64_MAX;
    std::atomic<std::uint64_t> filledTo{0};

    InflateAhead::Fill fill() {
        return [this](std::uint64_t at, unsigned char* into, std::size_t room) {
            const std::uint64_t stop = std::min(at + room, faultAt);
            for (std::uint64_t offset = at; offset < stop; ++offset) into[offset - at] = byteAt(offset);
            filledTo = stop;
            const bool faulted = stop < at + room;
            return AheadFill{static_cast<std::size_t>(stop - at), !faulted, !faulted && stop == size};
        };
    }
};

bool readsRight(InflateAhead& ahead, std::uint64_t offset, std::uint64_t end) {
    std::vector<unsigned char> buffer(end - offset);
    if (!ahead.copy(offset, end, buffer.data())) return false;
    for (std::uint64_t at = offset; at < end; ++at)
        if (buffer[at - offset] != byteAt(at)) return false;
    return true;
}

template <typename Condition>
bool comesTrue(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Several rounds of the ring, and reads that cross its wrap.
TEST(InflateAhead, ServesReadsInOrderAheadOfThemAndEndsAtTheEntrysEnd) {
    FakeEntry entry{1'000'003};
    InflateAheadSlots slots(1);
    {
        InflateAhead ahead(1000, entry.size, kRing, slots, entry.fill());
        ASSERT_TRUE(ahead.started());
        EXPECT_FALSE(slots.take());
        ASSERT_TRUE(readsRight(ahead, 1000, 1000 + kRead));
        EXPECT_TRUE(comesTrue([&] { return entry.filledTo >= 1000 + kRead + kRing / 2; }));
        std::uint64_t at = 1000 + kRead;
        for (; at + kRead < entry.size; at += kRead) ASSERT_TRUE(readsRight(ahead, at, at + kRead)) << at;
        EXPECT_TRUE(readsRight(ahead, at - 100, entry.size)) << "a late read, then the last";
        EXPECT_TRUE(comesTrue([&] { return slots.take(); })) << "the thread ends once the reads reach the end";
        slots.give();
    }
    EXPECT_TRUE(slots.take());
}

TEST(InflateAhead, LeavesReadsElsewhereToTheCaller) {
    FakeEntry entry{1'000'000};
    InflateAheadSlots slots(1);
    InflateAhead ahead(50'000, entry.size, kRing, slots, entry.fill());
    ASSERT_TRUE(ahead.started());
    EXPECT_FALSE(readsRight(ahead, 49'999, 50'100)) << "before it";
    EXPECT_FALSE(readsRight(ahead, 50'000 + kRing, 50'000 + kRing + 10)) << "further than the ring reaches";
    EXPECT_TRUE(readsRight(ahead, 50'000, 50'000 + kRead));
}

TEST(InflateAhead, EndsWhenTheReadsStopAndGivesBackItsRingAndSlot) {
    FakeEntry entry{1'000'000};
    InflateAheadSlots slots(1);
    InflateAhead ahead(0, entry.size, kRing, slots, entry.fill());
    ASSERT_TRUE(readsRight(ahead, 0, kRead));
    EXPECT_TRUE(comesTrue([&] { return slots.take(); }));
    EXPECT_LE(entry.filledTo.load(), kRead + kRing) << "never more than a ring ahead";
    EXPECT_FALSE(readsRight(ahead, kRead, 2 * kRead)) << "the ring is gone";
    slots.give();
}

TEST(InflateAhead, ServesTheBytesBeforeAFaultAndNoneAfter) {
    FakeEntry entry{200'000, 123'457};
    InflateAheadSlots slots(1);
    InflateAhead ahead(0, entry.size, kRing, slots, entry.fill());
    std::uint64_t at = 0;
    for (; at + kRead <= entry.faultAt; at += kRead) ASSERT_TRUE(readsRight(ahead, at, at + kRead)) << at;
    EXPECT_FALSE(readsRight(ahead, at, at + kRead)) << "across the fault";
    EXPECT_FALSE(readsRight(ahead, entry.faultAt, entry.faultAt + 1));
}

TEST(InflateAhead, TheEntrysLastReadWaitsForItsEndToCheckOut) {
    FakeEntry entry{30'000};
    InflateAheadSlots slots(1);
    InflateAhead ahead(0, entry.size, kRing, slots, [&entry](std::uint64_t at, unsigned char* into, std::size_t room) {
        AheadFill fill = entry.fill()(at, into, room);
        fill.endVerified = false;
        return fill;
    });
    EXPECT_TRUE(readsRight(ahead, 0, entry.size - 1));
    EXPECT_FALSE(readsRight(ahead, entry.size - 10, entry.size));
}

TEST(InflateAhead, DoesNotStartWithoutASlot) {
    FakeEntry entry{1'000'000};
    InflateAheadSlots slots(0);
    InflateAhead ahead(0, entry.size, kRing, slots, entry.fill());
    EXPECT_FALSE(ahead.started());
    EXPECT_FALSE(readsRight(ahead, 0, kRead));
    EXPECT_EQ(entry.filledTo.load(), 0u);
}

// Destroyed with the thread waiting for reads, or in the middle of a turn.
TEST(InflateAhead, EndsItsThreadWhenDestroyed) {
    FakeEntry entry{1'000'000};
    InflateAheadSlots slots(2);
    for (int round = 0; round < 20; ++round) {
        InflateAhead ahead(0, entry.size, kRing, slots, entry.fill());
        if (round % 2 == 0) {
            EXPECT_TRUE(readsRight(ahead, 0, kRead));
        }
    }
    EXPECT_TRUE(slots.take());
    EXPECT_TRUE(slots.take());
}

}  // namespace
