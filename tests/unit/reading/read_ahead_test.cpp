// Payloads read and inflated ahead on other threads: whatever the threads and
// limits, each entry taken must come out exactly as a read of it alone would.
#include "reading/read_ahead.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive/open_archive.h"
#include "tests/support/fixture_archive.h"
#include "tests/support/noise.h"
#include "tests/support/test_files.h"

namespace {

struct Taken {
    PayloadOutcome outcome;
    std::string bytes;
    bool operator==(const Taken&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Taken& taken) {
    return out << "outcome " << static_cast<int>(taken.outcome) << ", " << taken.bytes.size() << " bytes";
}

Taken taken(PayloadOutcome outcome, const EntryPayload& payload) {
    if (outcome != PayloadOutcome::ready) return {outcome, {}};
    return {outcome, std::string(reinterpret_cast<const char*>(payload.bytes.get()), payload.length)};
}

// Sizes from empty to past the smaller limits below, stored and deflated,
// with a corrupt stream, one that inflates to less than its size, one that
// inflates to more, and payloads past the archive's end among them.
std::vector<fixture::Entry> mixedEntries() {
    std::vector<fixture::Entry> entries;
    for (unsigned n = 0; n < 48; ++n) {
        const std::size_t length = (n * 7919u) % 200000u;
        const std::string content =
            n % 3 == 0 ? fixture::noise(length, n) : std::string(length, static_cast<char>('a' + n % 26));
        entries.emplace_back("entry" + std::to_string(n), content, n % 2 == 1);
    }
    entries[5].payload = "no zlib stream at all";
    entries[9].size = 1000000;  // roomier than its stream fills
    entries[15].size = 10;      // smaller than its stream inflates to
    entries[20].offset = 0xFFFFFF00u;
    entries[33].offset = 0xFFFFFF00u;
    return entries;
}

class ReadAheads : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = folder_.pathOf("test.dat");
        fixture::writeFile(path, fixture::buildArchive(mixedEntries()));
        ASSERT_EQ(openArchive(archive_, path.c_str()), ArchiveOpening::opened);
        for (std::int32_t i = 0; i < archive_.entryCount; ++i) {
            EntryPayload payload;
            const PayloadOutcome outcome = readEntryPayload(archive_.archiveStream, archive_.entries[i], payload);
            alone_.push_back(taken(outcome, payload));
        }
    }
    void TearDown() override { releaseArchive(archive_); }

    Taken take(ReadAhead& ahead, std::int32_t index) {
        EntryPayload payload;
        const PayloadOutcome outcome = ahead.take(index, archive_.entries[index], payload);
        return taken(outcome, payload);
    }

    fixture::ScratchFolder folder_{"read-ahead"};
    LoadedArchive archive_;
    std::vector<Taken> alone_;  // each entry read on its own, by index
};

TEST_F(ReadAheads, EveryEntryComesOutAsItsOwnReadGivesIt) {
    const ReadAheadLimits cases[] = {
        {1},                  // no other thread
        {2},                  // the defaults on two cores
        {8},                  // more threads than entries in flight at times
        {3, 150000, 1024},    // several entries larger than the limit: read by the taking thread
        {4, 64u << 20, 1},    // one entry ahead at a time
        {2, 0, 1024},         // nothing fits: every entry read by the taking thread
    };
    for (const ReadAheadLimits& limits : cases) {
        SCOPED_TRACE(testing::Message() << limits.threads << " threads, " << limits.bytes << " bytes, "
                                        << limits.entries << " entries");
        ReadAhead ahead(archive_.archiveStream, archive_.entries.get(), everyEntry(archive_.entryCount), limits);
        for (std::int32_t i = 0; i < archive_.entryCount; ++i) EXPECT_EQ(take(ahead, i), alone_[i]) << i;
    }
    EXPECT_EQ(alone_[5].outcome, PayloadOutcome::badData);
    EXPECT_EQ(alone_[20].outcome, PayloadOutcome::missingData);
}

// A caller skips entries it planned (an existing file kept, a name refused)
// and may take entries it did not plan at all.
TEST_F(ReadAheads, SkippedAndUnplannedEntriesStillComeOutRight) {
    std::vector<std::int32_t> planned;
    for (std::int32_t i = 0; i < archive_.entryCount; i += 2) planned.push_back(i);
    ReadAhead ahead(archive_.archiveStream, archive_.entries.get(), planned, {2, 300000, 4});
    for (std::int32_t i = 0; i < archive_.entryCount; ++i) {
        if (i % 4 == 2) continue;  // planned, never taken
        EXPECT_EQ(take(ahead, i), alone_[i]) << i;
    }
}

TEST_F(ReadAheads, TakingGoesOnAfterTheThreadsStop) {
    ReadAhead ahead(archive_.archiveStream, archive_.entries.get(), everyEntry(archive_.entryCount), {2});
    for (std::int32_t i = 0; i < 10; ++i) EXPECT_EQ(take(ahead, i), alone_[i]) << i;
    ahead.stop();
    ahead.stop();
    for (std::int32_t i = 10; i < archive_.entryCount; ++i) EXPECT_EQ(take(ahead, i), alone_[i]) << i;
}

// The taking thread may correct a record once it has its payload, as
// kdat-extract corrects an entry's size, while the threads read on.
TEST_F(ReadAheads, RecordsOfTakenEntriesMayChangeWhileTheOthersAreRead) {
    ReadAhead ahead(archive_.archiveStream, archive_.entries.get(), everyEntry(archive_.entryCount), {4});
    for (std::int32_t i = 0; i < archive_.entryCount; ++i) {
        const Taken got = take(ahead, i);
        EXPECT_EQ(got, alone_[i]) << i;
        archive_.entries[i].size = static_cast<std::uint32_t>(got.bytes.size());
    }
}

}  // namespace
