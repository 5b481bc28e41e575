// Opening an archive as the core does it: outcomes instead of messages, and
// a record that holds what was taken until it is closed.
#include "archive/open_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/support/fixture_archive.h"
#include "tests/support/test_files.h"
#include "tests/support/zlib_streams.h"

namespace {

class OpenArchive : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends a test early, and after tests that released the record
    // themselves, so each test ends with the stream closed and the header freed.
    void TearDown() override { releaseArchive(archive_); }

    // Opens the bytes as an archive; nothing may be printed.
    ArchiveOpening open(const std::string& bytes, const std::string& name = "test.dat") {
        // Without a name every call writes test.dat again, over the bytes of an earlier call in
        // the same test.
        const std::string path = folder_.pathOf(name);
        fixture::writeFile(path, bytes);
        ::testing::internal::CaptureStdout();
        const ArchiveOpening opening = openArchive(archive_, path.c_str());
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        return opening;
    }

    fixture::ScratchFolder folder_{"open-archive"};
    LoadedArchive archive_;
};

TEST_F(OpenArchive, ReadsEveryRecordInDirectoryOrder) {
    ASSERT_EQ(open(fixture::buildArchive({{"a.txt", "alpha"}, {"dir\\b.bin", "bravo bravo", true}, {"c", ""}})),
              ArchiveOpening::opened);
    ASSERT_EQ(archive_.entryCount, 3);
    EXPECT_STREQ(archive_.entries[0].name, "a.txt");
    // The 16-byte header comes first, so the first payload starts at 16; alpha is 5 bytes, which
    // puts the second at 16 + 5 = 21.
    EXPECT_EQ(archive_.entries[0].offset, 16u);
    EXPECT_EQ(archive_.entries[0].size, 5u);
    // A stored entry has packedSize 0; the entry built with true is deflated, so its packedSize is
    // the zlib stream's length while size stays the inflated 11.
    EXPECT_EQ(archive_.entries[0].packedSize, 0u);
    EXPECT_STREQ(archive_.entries[1].name, "dir\\b.bin");
    EXPECT_EQ(archive_.entries[1].offset, 21u);
    EXPECT_EQ(archive_.entries[1].size, 11u);
    EXPECT_EQ(archive_.entries[1].packedSize, fixture::compressZlib("bravo bravo").size());
    EXPECT_STREQ(archive_.entries[2].name, "c");
    EXPECT_TRUE(archive_.archiveStream.file.isOpen());
}

TEST_F(OpenArchive, BytesAfterTheLastWholeRecordAreNotARecord) {
    // 300 bytes of directory: two records and 12 bytes that belong to none,
    // here the very last bytes of the file.
    ASSERT_EQ(open(fixture::buildArchive({{"one", "1"}, {"two", "22"}}, {.directoryTailBytes = 12})),
              ArchiveOpening::opened);
    // Records are 144 bytes, so 300 = 2 × 144 + 12, and the 12-byte remainder yields no third
    // record.
    EXPECT_EQ(archive_.entryCount, 2);
    EXPECT_STREQ(archive_.entries[1].name, "two");
}

TEST_F(OpenArchive, DirectoryMayComeBeforeThePayloads) {
    ASSERT_EQ(open(fixture::buildArchive({{"one", "1"}, {"two", "22"}}, {.directoryFirst = true})),
              ArchiveOpening::opened);
    ASSERT_EQ(archive_.entryCount, 2);
    // With the directory first, its two records follow the header, so the payloads start at 16 +
    // 288 = 304 and the one-byte payload 1 puts the second at 305.
    EXPECT_EQ(archive_.entries[0].offset, 16u + 2 * 144);
    EXPECT_EQ(archive_.entries[1].offset, 16u + 2 * 144 + 1);
}

TEST_F(OpenArchive, AnEmptyDirectoryIsNotReadWhereverItPoints) {
    // A length of 143 is short of one record, so there are no records and the offset, far past the
    // end of the file, is never read.
    EXPECT_EQ(open(fixture::buildArchive({}, {.directoryOffset = 0xFFFFFFF0u, .directoryLength = 143})),
              ArchiveOpening::opened);
    EXPECT_EQ(archive_.entryCount, 0);
}

TEST_F(OpenArchive, EachFailureHasItsOutcomeAndKeepsWhatWasTakenUntilClosed) {
    std::filesystem::create_directory(folder_.path() / "folder.dat");
    const struct {
        const char* name;
        std::optional<std::string> bytes;  // none: the file is not written
        ArchiveOpening outcome;
        // Whether the file got opened: from then on, even when the opening fails, the header is
        // allocated and the stream stays open until releaseArchive.
        bool holdsHeader;
    } cases[] = {
        {"missing.dat", std::nullopt, ArchiveOpening::cannotOpen, false},
        {"folder.dat", std::nullopt, ArchiveOpening::cannotOpen, false},
        {"empty.dat", "", ArchiveOpening::emptyFile, true},
        {"lower.dat", fixture::buildArchive({{"one", "1"}}, {.magic = "kdat"}), ArchiveOpening::notDatFile, true},
        {"short.dat", std::string("KDAT\x10\0\0\0\0\0", 10), ArchiveOpening::shorterThanHeader, true},
        {"header-long.dat", std::string("KDAX\x10\0\0\0\0\0\0\0\0\0\0\0", 16), ArchiveOpening::notDatFile, true},
        {"cut.dat", fixture::buildArchive({{"one", "1"}, {"two", "2"}}).substr(0, 16 + 2 + 200),
         ArchiveOpening::incomplete, true},
        {"far.dat", fixture::buildArchive({{"one", "1"}}, {.directoryOffset = 0xFFFFFF00u}),
         ArchiveOpening::incomplete, true},
    };
    // short.dat has 10 bytes against a 16-byte header; cut.dat keeps the header, both one-byte
    // payloads and 200 of the directory's 288 bytes, cutting its second record; far.dat points its
    // directory past the end.
    for (const auto& c : cases) {
        const std::string path = folder_.pathOf(c.name);
        if (c.bytes) fixture::writeFile(path, *c.bytes);
        EXPECT_EQ(openArchive(archive_, path.c_str()), c.outcome) << c.name;
        EXPECT_EQ(archive_.header != nullptr, c.holdsHeader) << c.name;
        EXPECT_EQ(archive_.archiveStream.file.isOpen(), c.holdsHeader) << c.name;
        EXPECT_EQ(archive_.entries, nullptr) << c.name;
        EXPECT_EQ(archive_.entryCount, 0) << c.name;
        // Released inside the loop so that each case starts from an empty record.
        releaseArchive(archive_);
        EXPECT_FALSE(archive_.archiveStream.file.isOpen()) << c.name;
        EXPECT_EQ(archive_.header, nullptr) << c.name;
    }
}

TEST_F(OpenArchive, CloseReleasesEverythingAndTheRecordTakesAnotherArchive) {
    ASSERT_EQ(open(fixture::buildArchive({{"one", "1"}})), ArchiveOpening::opened);
    releaseArchive(archive_);
    EXPECT_FALSE(archive_.archiveStream.file.isOpen());
    EXPECT_EQ(archive_.header, nullptr);
    EXPECT_EQ(archive_.entries, nullptr);
    EXPECT_EQ(archive_.entryCount, 0);

    ASSERT_EQ(open(fixture::buildArchive({{"two", "22"}, {"three", "333"}}), "other.dat"), ArchiveOpening::opened);
    ASSERT_EQ(archive_.entryCount, 2);
    EXPECT_STREQ(archive_.entries[1].name, "three");
}

TEST_F(OpenArchive, DirectoryBeyondTwoGigabytesIsRead) {
    // A sparse file: the header, a hole, and the directory above 2^31, near the
    // end of the 32-bit range.
    const std::uint32_t directoryAt = 0xFFFFF000u;
    const std::string small = fixture::buildArchive({{"far\\away.bin", "payload"}});
    std::string header = small.substr(0, 16);
    // Bytes 4 to 7 of the header become 0xFFFFF000 in little-endian order, the value of
    // directoryAt.
    header.replace(4, 4, std::string("\x00\xF0\xFF\xFF", 4));
    // The last 144 bytes of the small archive are its one directory record, which follows the
    // payload.
    const std::string directory = small.substr(small.size() - 144);

    const std::string path = folder_.pathOf("sparse.dat");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(header.data(), 16);
        // Seeking past the end leaves a hole, so the file reaches beyond 0xFFFFF000 bytes with
        // only 160 of them written.
        out.seekp(directoryAt);
        out.write(directory.data(), 144);
        ASSERT_TRUE(out.good());
    }
    // 0xFFFFF000 is above 2^31, where a signed 32-bit offset would be negative; the opening must
    // still reach the directory there.
    ASSERT_EQ(openArchive(archive_, path.c_str()), ArchiveOpening::opened);
    ASSERT_EQ(archive_.entryCount, 1);
    EXPECT_STREQ(archive_.entries[0].name, "far\\away.bin");
    EXPECT_EQ(archive_.entries[0].size, 7u);
}

}  // namespace
