// An entry's payload read and inflated without writing anything, as a check
// of an archive does it.
#include "reading/entry_payload.h"

#include <gtest/gtest.h>

#include <string>

#include "archive/open_archive.h"
#include "tests/support/fixture_archive.h"
#include "tests/support/noise.h"
#include "tests/support/test_files.h"

namespace {

// Copies only the first `length` bytes, so a buffer given more room than its content filled is
// compared by what was inflated.
std::string bytesOf(const EntryPayload& payload) {
    return std::string(reinterpret_cast<const char*>(payload.bytes.get()), payload.length);
}

class EntryPayloads : public ::testing::Test {
protected:
    // Releases both archives, whichever of them the test opened.
    void TearDown() override {
        releaseArchive(first_);
        releaseArchive(second_);
    }

    // Writes the built archive into this test's scratch folder under `name`, then opens it into
    // `archive`; the tests rely on its entry indices following the order of `entries`.
    void open(LoadedArchive& archive, const std::string& name, const std::vector<fixture::Entry>& entries) {
        const std::string path = folder_.pathOf(name);
        fixture::writeFile(path, fixture::buildArchive(entries));
        ASSERT_EQ(openArchive(archive, path.c_str()), ArchiveOpening::opened);
    }

    fixture::ScratchFolder folder_{"entry-payload"};
    LoadedArchive first_;
    LoadedArchive second_;
};

TEST_F(EntryPayloads, StoredAndCompressedComeOutWhole) {
    const std::string text(5000, 't');
    std::vector<fixture::Entry> entries = {{"stored.bin", fixture::noise(3000, 1)},
                                           {"packed.txt", text, true},
                                           {"empty.bin", ""},
                                           {"roomy.txt", text, true}};
    entries[3].size = 6000;  // more room than the stream fills: the length is what it inflates to
    open(first_, "test.dat", entries);
    // One entry of each kind: stored noise, deflated text, an empty entry, and deflated text in a
    // roomier record.
    for (std::int32_t index = 0; index < 4; ++index) {
        EntryPayload payload;
        ASSERT_EQ(readEntryPayload(first_.archiveStream, first_.entries[index], payload), PayloadOutcome::ready)
            << index;
        EXPECT_EQ(bytesOf(payload), entries[index].content) << index;
        EXPECT_EQ(payload.packed, nullptr) << index;  // a stream is let go of once inflated
    }
    EXPECT_EQ(first_.entries[3].size, 6000u);  // the record is the caller's to correct
}

TEST_F(EntryPayloads, AFailureKeepsTheBuffersTakenForTheCaller) {
    std::vector<fixture::Entry> entries = {{"bad.z", "content", true}, {"small.z", "content", true},
                                           {"beyond.bin", "stored"}, {"beyond.z", "content", true}};
    // Each record is spoiled in one way: a payload that is no zlib stream, a size too small for
    // its content, and offsets near the top of the 32-bit range, far past the file's end.
    entries[0].payload = "this is no zlib stream";
    entries[1].size = 6;  // one byte too few for what the stream holds
    entries[2].offset = 0xFFFFFF00u;
    entries[3].offset = 0xFFFFFF00u;
    open(first_, "test.dat", entries);
    const struct {
        std::int32_t index;
        bool inArchive;
        PayloadOutcome outcome;
    } cases[] = {
        {0, true, PayloadOutcome::badData},
        {1, true, PayloadOutcome::badData},
        {2, false, PayloadOutcome::missingData},
        {3, false, PayloadOutcome::missingData},
    };
    for (const auto& c : cases) {
        const DirectoryEntry& entry = first_.entries[c.index];
        // Only the two far offsets are reported as lying outside the archive; the bad streams lie
        // inside it but fail to inflate, giving badData rather than missingData.
        EXPECT_EQ(payloadInArchive(first_.archiveStream, entry), c.inArchive) << c.index;
        EntryPayload payload;
        EXPECT_EQ(readEntryPayload(first_.archiveStream, entry, payload), c.outcome) << c.index;
        // Even a failed read hands back the buffer it took, and it hands back a packed buffer
        // exactly when the record has a packed size, so the caller still has them to free.
        EXPECT_NE(payload.bytes, nullptr) << c.index;
        EXPECT_EQ(payload.packed != nullptr, entry.packedSize != 0) << c.index;
    }
}

TEST_F(EntryPayloads, TwoArchivesReadInTurnEachGiveTheirOwnBytes) {
    // Reads that alternate between two archives must never take one's file
    // or position for the other's.
    const std::vector<fixture::Entry> one = {{"a", fixture::noise(700, 1)}, {"b", fixture::noise(900, 2)},
                                             {"c", std::string(800, 'c'), true}};
    const std::vector<fixture::Entry> two = {{"x", fixture::noise(900, 3)}, {"y", fixture::noise(700, 4)},
                                             {"z", std::string(600, 'z'), true}};
    open(first_, "one.dat", one);
    open(second_, "two.dat", two);
    // Each pass reads index n from the first archive and then from the second, so a file or
    // position carried over from the other read would show up as wrong bytes.
    for (std::int32_t index = 0; index < 3; ++index) {
        EntryPayload fromFirst;
        EntryPayload fromSecond;
        ASSERT_EQ(readEntryPayload(first_.archiveStream, first_.entries[index], fromFirst), PayloadOutcome::ready);
        ASSERT_EQ(readEntryPayload(second_.archiveStream, second_.entries[index], fromSecond), PayloadOutcome::ready);
        EXPECT_EQ(bytesOf(fromFirst), one[index].content) << index;
        EXPECT_EQ(bytesOf(fromSecond), two[index].content) << index;
    }
}

}  // namespace
