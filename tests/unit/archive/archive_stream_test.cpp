// The archive's known length, shared by every thread that reads the archive:
// asked from several threads at once while the file grows, each answer is
// the file's length then, and none is lost or torn.
#include "archive/archive_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_files.h"

namespace {

constexpr std::uint64_t kFirstLength = 4096;
constexpr std::uint64_t kGrownLength = 8192;

TEST(ArchiveStream, ItsLengthIsTakenAfreshFromAnyThreadAtOnce) {
    fixture::ScratchFolder folder("archive-stream");
    const std::string path = folder.pathOf("growing.dat");
    fixture::writeFile(path, std::string(kFirstLength, 'a'));
    ArchiveStream stream;
    ASSERT_TRUE(openArchiveStream(stream, path.c_str()));

    std::atomic<bool> grown{false};
    std::atomic<int> wrongAnswers{0};
    std::vector<std::thread> readers;
    for (int thread = 0; thread < 4; ++thread) {
        readers.emplace_back([&, thread] {
            for (int round = 0; round < 2000; ++round) {
                // Bytes below the first length are always held; those past
                // the grown length never are; between, only once it grew.
                const std::uint64_t offset = static_cast<std::uint64_t>(round * 7 + thread) % kFirstLength;
                if (!archiveHolds(stream, offset, kFirstLength - offset)) ++wrongAnswers;
                if (archiveHolds(stream, kGrownLength, 1)) ++wrongAnswers;
                const bool grewBefore = grown.load();
                const bool holdsMore = archiveHolds(stream, kFirstLength, kGrownLength - kFirstLength);
                if (grewBefore && !holdsMore) ++wrongAnswers;
            }
        });
    }
    {
        std::FILE* file = std::fopen(path.c_str(), "ab");
        ASSERT_NE(file, nullptr);
        const std::string more(kGrownLength - kFirstLength, 'b');
        ASSERT_EQ(std::fwrite(more.data(), 1, more.size(), file), more.size());
        ASSERT_EQ(std::fclose(file), 0);
        grown = true;
    }
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(wrongAnswers.load(), 0);
    EXPECT_TRUE(archiveHolds(stream, 0, kGrownLength));
    EXPECT_FALSE(archiveHolds(stream, 1, kGrownLength));
    closeArchiveStream(stream);
}

// A stream moved elsewhere keeps the length it knew, and forgetting it makes
// the next question take it afresh.
TEST(ArchiveStream, AMovedStreamKeepsItsKnownLength) {
    fixture::ScratchFolder folder("archive-stream-moved");
    const std::string path = folder.pathOf("a.dat");
    fixture::writeFile(path, std::string(100, 'a'));
    ArchiveStream first;
    ASSERT_TRUE(openArchiveStream(first, path.c_str()));
    ASSERT_TRUE(archiveHolds(first, 0, 100));
    ArchiveStream second = std::move(first);
    EXPECT_EQ(second.knownSize.get(), 100u);
    forgetArchiveSize(second);
    EXPECT_EQ(second.knownSize.get(), 0u);
    EXPECT_TRUE(archiveHolds(second, 99, 1));
    EXPECT_FALSE(archiveHolds(second, 100, 1));
    closeArchiveStream(second);
}

}  // namespace
