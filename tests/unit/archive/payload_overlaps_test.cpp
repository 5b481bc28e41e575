// Where payloads lie against one another, the header and the directory:
// hand-made layouts with their answers, and random directories checked
// against comparing every pair.
#include "archive/payload_overlaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "tests/support/directory_records.h"

namespace {

// A packedSize of 0 means the payload is size bytes long; otherwise it is packedSize bytes, which
// is why {16, 100} and {16, 4000, 100} below share a payload.
struct Record {
    std::uint32_t offset, size, packedSize = 0;
};

// An archive record in memory: the header's directory where it is given,
// the records as read from it.
LoadedArchive archiveOf(const std::vector<Record>& records, std::uint32_t directoryOffset,
                        std::uint32_t directoryLength) {
    LoadedArchive archive;
    archive.header = std::make_unique<ArchiveHeader>();
    archive.header->directoryOffset = directoryOffset;
    archive.header->directoryLength = directoryLength;
    archive.entries = std::make_unique<DirectoryEntry[]>(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        archive.entries[i] = fixture::directoryRecord("x", records[i].offset, records[i].size, records[i].packedSize);
    archive.entryCount = static_cast<std::int32_t>(records.size());
    return archive;
}

// Copies the groups in the order PayloadOverlaps gives them, so EXPECT_EQ checks that order too.
std::vector<std::vector<std::int32_t>> groupsOf(const PayloadOverlaps& overlaps) {
    std::vector<std::vector<std::int32_t>> groups;
    for (std::size_t g = 0; g < overlaps.sharedGroups(); ++g) {
        const auto group = overlaps.sharedGroup(g);
        groups.emplace_back(group.begin(), group.end());
    }
    return groups;
}

// shared holds groups of records whose payload spans are identical; overlapping holds records
// whose span meets another's without matching it.
struct Layout {
    const char* what;
    std::vector<Record> records;
    std::vector<std::vector<std::int32_t>> shared;
    std::vector<std::int32_t> overlapping;  // records that overlap another's payload
    std::vector<std::int32_t> overHeader, overDirectory;
};

// The directory is at 1000, 288 bytes long; the file ends at 2000.
TEST(PayloadOverlaps, TellsSharedOverlappingAndMisplacedPayloads) {
    // The header is bytes 0 to 15: {0, 20} and {15, 1} start inside it, and {16, 4} only meets {0,
    // 20}. Past the end, 50 + 1990 = 2040 > 2000, so those two records are neither shared nor
    // overlapping, though they meet {16, 100}. Records of no bytes never count.
    const std::vector<Layout> layouts = {
        {"apart, end to end", {{16, 100}, {116, 100}, {216, 50, 20}}, {}, {}, {}, {}},
        {"one payload shared by three", {{16, 100}, {116, 5}, {16, 100}, {16, 100}}, {{0, 2, 3}}, {}, {}, {}},
        {"stored and compressed alike by their payload's length",
         {{16, 100}, {16, 4000, 100}}, {{0, 1}}, {}, {}, {}},
        {"partly", {{16, 100}, {66, 100}}, {}, {0, 1}, {}, {}},
        {"same offset, shorter", {{16, 100}, {16, 40}}, {}, {0, 1}, {}, {}},
        {"within, and a later one within the first only", {{16, 500}, {100, 10}, {300, 10}, {600, 10}},
         {}, {0, 1, 2}, {}, {}},
        {"a chain", {{16, 50}, {60, 50}, {100, 50}, {400, 5}}, {}, {0, 1, 2}, {}, {}},
        {"a shared pair overlapped: both told", {{16, 100}, {16, 100}, {50, 10}}, {{0, 1}}, {0, 1, 2}, {}, {}},
        {"no bytes overlap nothing", {{16, 100}, {50, 0}, {0, 0}, {1000, 0}}, {}, {}, {}, {}},
        {"over the header", {{0, 20}, {15, 1}, {16, 4}}, {}, {0, 1, 2}, {0, 1}, {}},
        {"over the directory, its first and last bytes", {{990, 11}, {1287, 10}, {1288, 10}, {1100, 5}},
         {}, {1, 2}, {}, {0, 1, 3}},
        {"past the end of the file: a fault of its own", {{16, 100}, {50, 1990}, {50, 1990}}, {}, {}, {}, {}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        // The directory spans bytes 1000 to 1287: {990, 11} reaches 1000 and {1287, 10} covers
        // 1287, while {1288, 10} starts just after it and is told only for meeting {1287, 10}.
        const LoadedArchive archive = archiveOf(layout.records, 1000, 288);
        const PayloadOverlaps overlaps(archive, 2000);
        EXPECT_EQ(groupsOf(overlaps), layout.shared);
        std::uint64_t sharing = 0;
        // A group of n records counts n − 1, so {0, 2, 3} adds 2.
        for (const auto& group : layout.shared) sharing += group.size() - 1;
        EXPECT_EQ(overlaps.sharingCount(), sharing);
        std::vector<std::int32_t> overlapping, overHeader, overDirectory;
        for (std::int32_t i = 0; i < archive.entryCount; ++i) {
            if (overlaps.overlapsWith(i) >= 0) overlapping.push_back(i);
            if (overlaps.overHeader(i)) overHeader.push_back(i);
            if (overlaps.overDirectory(i)) overDirectory.push_back(i);
            EXPECT_EQ(overlaps.overlapsAny(i),
                      overlaps.overlapsWith(i) >= 0 || overlaps.overHeader(i) || overlaps.overDirectory(i));
        }
        EXPECT_EQ(overlapping, layout.overlapping);
        EXPECT_EQ(overHeader, layout.overHeader);
        EXPECT_EQ(overDirectory, layout.overDirectory);
        // bytesReused is expected true exactly when some payload is shared or overlaps another.
        EXPECT_EQ(overlaps.bytesReused(), !layout.shared.empty() || !layout.overlapping.empty());
    }
}

// Only the records looked at count: a payload shared with one left out is
// shared with none, and one that overlaps only a record left out overlaps nothing.
TEST(PayloadOverlaps, LooksOnlyAtTheRecordsGiven) {
    const LoadedArchive archive = archiveOf({{16, 100}, {16, 100}, {50, 100}, {400, 10}, {400, 10}}, 1000, 0);
    // The third argument lists the records to look at; with only 0 and 3, record 0's sharer 1 and
    // overlapper 2 are out, so nothing is reused.
    const PayloadOverlaps some(archive, 2000, {0, 3});
    EXPECT_FALSE(some.bytesReused());
    EXPECT_EQ(some.sharedGroups(), 0u);
    EXPECT_EQ(some.overlapsWith(0), -1);
    const PayloadOverlaps others(archive, 2000, {4, 1, 3});
    // Though given as 4, 1, 3, the group comes out as {3, 4}; record 1 is alone because 0 and 2
    // are left out.
    EXPECT_EQ(groupsOf(others), (std::vector<std::vector<std::int32_t>>{{3, 4}}));
    EXPECT_EQ(others.overlapsWith(1), -1);
    const PayloadOverlaps pair(archive, 2000, {2, 1});
    // Spans 16 to 116 and 50 to 150 meet partly, and each names the other.
    EXPECT_EQ(pair.overlapsWith(1), 2);
    EXPECT_EQ(pair.overlapsWith(2), 1);
    EXPECT_EQ(pair.overlapsWith(0), -1);
}

// Small payloads crowded into a small file, so that every kind of meeting
// is common: each record's answer is the one comparing it with every other gives.
TEST(PayloadOverlaps, AgreesWithComparingEveryPair) {
    // A fixed seed draws the same 300 rounds on each run, so a failure named by its round can be
    // repeated.
    std::mt19937 random(20240611);
    for (int round = 0; round < 300; ++round) {
        std::vector<Record> records(1 + random() % 40);
        for (Record& record : records) {
            record.offset = random() % 300;
            // A size is 0 about a quarter of the time, and the remainder can also draw 0; about a
            // third of records get a packedSize of 1 to 60.
            record.size = random() % 4 == 0 ? 0 : random() % 60;
            if (random() % 3 == 0) record.packedSize = 1 + random() % 60;
            const auto before = static_cast<std::size_t>(&record - records.data());
            // Copying an earlier record gives an exactly shared payload, which random offsets
            // would rarely produce.
            if (random() % 5 == 0 && before > 0) record = records[random() % before];  // a payload shared
        }
        // Header at 0 to 15, directory at 200 to 239, a 330-byte file: an offset up to 299 with up
        // to 60 bytes can run past the end, as 290 + 50 = 340 does.
        const LoadedArchive archive = archiveOf(records, 200, 40);
        const std::uint64_t fileLength = 330;
        const PayloadOverlaps overlaps(archive, fileLength);
        const auto span = [&](std::size_t i) {
            const std::uint64_t length = payloadLength(archive.entries[i]);
            const std::uint64_t start = archive.entries[i].offset;
            // A payload of no bytes or one past the end is not counted and maps to (0, 0), which
            // the loops below skip.
            const bool counted = length > 0 && start + length <= fileLength;
            return std::make_pair(counted ? start : 0, counted ? start + length : 0);
        };
        // The map orders payloads by start, then end, and each member list grows in index order;
        // the groups must come in this order.
        std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::int32_t>> byPayload;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const auto [start, end] = span(i);
            if (end == 0) continue;
            byPayload[{start, end}].push_back(static_cast<std::int32_t>(i));
            bool overlapsOther = false;
            for (std::size_t j = 0; j < records.size(); ++j) {
                const auto [otherStart, otherEnd] = span(j);
                // Spans that meet but are not identical; identical ones share a payload instead.
                if (otherEnd != 0 && start < otherEnd && otherStart < end && (start != otherStart || end != otherEnd))
                    overlapsOther = true;
            }
            const std::int32_t other = overlaps.overlapsWith(static_cast<std::int32_t>(i));
            ASSERT_EQ(other >= 0, overlapsOther) << "round " << round << ", record " << i;
            // overlapsWith may name any one of several records met, so only that the one named
            // really meets this record is checked.
            if (other >= 0) {
                const auto [otherStart, otherEnd] = span(static_cast<std::size_t>(other));
                EXPECT_TRUE(start < otherEnd && otherStart < end && (start != otherStart || end != otherEnd));
            }
            EXPECT_EQ(overlaps.overHeader(static_cast<std::int32_t>(i)), start < 16);
            // A payload meets the directory's bytes 200 to 239 when it starts before 240 and ends
            // after 200.
            EXPECT_EQ(overlaps.overDirectory(static_cast<std::int32_t>(i)), start < 240 && 200 < end);
        }
        std::vector<std::vector<std::int32_t>> shared;
        for (const auto& [payload, members] : byPayload)
            if (members.size() > 1) shared.push_back(members);
        ASSERT_EQ(groupsOf(overlaps), shared) << "round " << round;
    }
}

}  // namespace
