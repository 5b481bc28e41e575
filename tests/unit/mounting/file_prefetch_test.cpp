// Files inflated ahead of a reader that goes through them in the order
// `find` walks the tree: what was inflated ahead reads exactly, without
// inflating again; no more lies ahead than the bound; a broken entry among
// them stays for its own read to find.
#include "mounting/file_prefetch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/open_archive.h"
#include "mounting/diagnostic_counters.h"
#include "tests/support/fixture_archive.h"
#include "tests/support/test_files.h"

namespace {

using diagnostics::spanBytesInflated;
using namespace std::chrono_literals;

constexpr std::size_t kFileBytes = 20000;

std::string contentOf(std::size_t n) {
    std::string made;
    while (made.size() < kFileBytes) made += "file " + std::to_string(n) + " line " + std::to_string(made.size()) + "\n";
    made.resize(kFileBytes);
    return made;
}

// Names in the order a walk meets them: a folder's files and folders sorted
// by name, each folder entered where it is met.
const std::vector<std::string> kWalk = {
    "a\\1.txt", "a\\2.txt", "a\\b\\1.txt", "a\\b\\2.txt", "a\\c.txt", "d\\1.txt", "d\\2.txt", "e.txt",
};

bool waitFor(const std::function<bool()>& condition) {
    for (auto waited = 0ms; waited < 10s; waited += 5ms) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

class Prefetch : public ::testing::Test {
protected:
    ~Prefetch() override { releaseArchive(archive_); }

    // The archive of kWalk, stored in another order than the walk's, the
    // entry at `brokenAt` (if any) a stream that inflates to nothing.
    // The entry at `storedAt` (if any) is stored as it is, not compressed.
    void open(std::size_t brokenAt = kWalk.size(), std::size_t storedAt = kWalk.size()) {
        std::vector<fixture::Entry> entries;
        for (std::size_t n = kWalk.size(); n-- > 0;) {
            entries.emplace_back(kWalk[n], contentOf(n), n != storedAt);
            if (n == brokenAt) entries.back().payload = "this is no zlib stream at all";
        }
        const std::string path = folder_.pathOf("walk.dat");
        fixture::writeFile(path, fixture::buildArchive(entries));
        ASSERT_EQ(openArchive(archive_, path.c_str()), ArchiveOpening::opened);
        tree_ = FileTree::build(archive_, {});
        reader_ = std::make_unique<EntrySpanReader>(archive_, SpanReaderLimits{1 << 20, 64 << 10, 256 << 10});
    }

    NodeIndex nodeOf(std::size_t walked) const {
        NodeIndex at = kRootNode;
        std::string rest = kWalk[walked];
        for (std::size_t cut = rest.find('\\'); cut != std::string::npos; cut = rest.find('\\')) {
            at = *tree_.child(at, rest.substr(0, cut));
            rest.erase(0, cut + 1);
        }
        return *tree_.child(at, rest);
    }

    SpanRead read(std::size_t walked, std::string& bytes) {
        std::vector<unsigned char> buffer(kFileBytes + 1);
        const auto entry = static_cast<std::int32_t>(tree_.node(nodeOf(walked)).first);
        const SpanRead got = reader_->read(entry, 0, buffer.data(), buffer.size());
        bytes.assign(reinterpret_cast<const char*>(buffer.data()), got.length);
        return got;
    }

    fixture::ScratchFolder folder_{"file-prefetch"};
    LoadedArchive archive_;
    FileTree tree_;
    std::unique_ptr<EntrySpanReader> reader_;
};

TEST_F(Prefetch, TheFilesAfterTheStartedOneAreInflatedAheadInWalkOrderAndReadExactly) {
    open();
    const std::uint64_t before = spanBytesInflated();
    {
        ArchiveFiles files(tree_, *reader_);
        FilePrefetcher prefetcher(tree_, files);
        prefetcher.started(nodeOf(0));
        const std::uint64_t ahead = (kWalk.size() - 1) * kFileBytes;
        ASSERT_TRUE(waitFor([&] { return spanBytesInflated() - before == ahead; }))
            << spanBytesInflated() - before << " of " << ahead;
    }
    for (std::size_t n = 1; n < kWalk.size(); ++n) {
        std::string bytes;
        EXPECT_EQ(read(n, bytes).outcome, SpanOutcome::read) << kWalk[n];
        EXPECT_TRUE(bytes == contentOf(n)) << kWalk[n];
    }
    EXPECT_EQ(spanBytesInflated() - before, (kWalk.size() - 1) * kFileBytes) << "a file inflated ahead was inflated again";
}

// Two files ahead at most: started at the third file, the fourth and fifth
// are ready and the sixth is not, until the reader starts the fourth.
// Files the reader has passed are not inflated.
TEST_F(Prefetch, NoMoreLiesAheadThanTheBoundAndTheReaderMovesIt) {
    open();
    const std::uint64_t before = spanBytesInflated();
    ArchiveFiles files(tree_, *reader_);
    FilePrefetcher prefetcher(tree_, files, PrefetchLimits{2 * kFileBytes, 100, 1});
    prefetcher.started(nodeOf(2));
    ASSERT_TRUE(waitFor([&] { return spanBytesInflated() - before == 2 * kFileBytes; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(spanBytesInflated() - before, 2 * kFileBytes) << "inflated past the bound";
    std::string bytes;
    read(3, bytes);
    read(4, bytes);
    EXPECT_EQ(spanBytesInflated() - before, 2 * kFileBytes) << "the next files were not the ones inflated";
    EXPECT_TRUE(bytes == contentOf(4));
    prefetcher.started(nodeOf(3));
    ASSERT_TRUE(waitFor([&] { return spanBytesInflated() - before == 3 * kFileBytes; }));
    read(5, bytes);
    EXPECT_TRUE(bytes == contentOf(5));
    prefetcher.started(nodeOf(6));
    ASSERT_TRUE(waitFor([&] { return spanBytesInflated() - before == 4 * kFileBytes; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(spanBytesInflated() - before, 4 * kFileBytes) << "a file before the started one was inflated";
    read(7, bytes);
    EXPECT_EQ(spanBytesInflated() - before, 4 * kFileBytes);
    EXPECT_TRUE(bytes == contentOf(7));
}

// The broken file is passed over ahead, remembered nowhere: its own read
// finds the fault, and every read after it does too.
TEST_F(Prefetch, ABrokenFileAheadBreaksOnlyItsOwnReadsAndTheRestRead) {
    open(3);
    const std::uint64_t before = spanBytesInflated();
    ArchiveFiles files(tree_, *reader_);
    FilePrefetcher prefetcher(tree_, files);
    prefetcher.started(nodeOf(0));
    ASSERT_TRUE(waitFor([&] { return spanBytesInflated() - before == (kWalk.size() - 2) * kFileBytes; }));
    for (std::size_t n = 1; n < kWalk.size(); ++n) {
        std::string bytes;
        const SpanRead got = read(n, bytes);
        if (n == 3) {
            EXPECT_EQ(got.outcome, SpanOutcome::entryBroken);
            EXPECT_FALSE(got.reason.empty());
            EXPECT_EQ(read(n, bytes).outcome, SpanOutcome::entryBroken);
            continue;
        }
        EXPECT_EQ(got.outcome, SpanOutcome::read) << kWalk[n];
        EXPECT_TRUE(bytes == contentOf(n)) << kWalk[n];
    }
}

// What is read ahead is handed over whole, stored files too, so that the
// mount can give it to the kernel before it is asked; a broken file is not.
TEST_F(Prefetch, FilesReadAheadAreHandedOverWithTheirExactBytesStoredOnesTooBrokenOnesNot) {
    open(5, 2);
    std::mutex handedInUse;
    std::map<NodeIndex, std::string> handed;
    ArchiveFiles files(tree_, *reader_);
    FilePrefetcher prefetcher(tree_, files, {}, [&](NodeIndex node, const unsigned char* bytes, std::size_t length) {
        const std::lock_guard<std::mutex> lock(handedInUse);
        EXPECT_TRUE(handed.emplace(node, std::string(reinterpret_cast<const char*>(bytes), length)).second)
            << "handed over twice";
    });
    prefetcher.started(nodeOf(0));
    const std::size_t expected = kWalk.size() - 2;
    ASSERT_TRUE(waitFor([&] {
        const std::lock_guard<std::mutex> lock(handedInUse);
        return handed.size() == expected;
    }));
    std::this_thread::sleep_for(50ms);
    const std::lock_guard<std::mutex> lock(handedInUse);
    EXPECT_EQ(handed.size(), expected);
    for (std::size_t n = 1; n < kWalk.size(); ++n) {
        const auto found = handed.find(nodeOf(n));
        if (n == 5) {
            EXPECT_EQ(found, handed.end()) << "a broken file was handed over";
            continue;
        }
        ASSERT_NE(found, handed.end()) << kWalk[n];
        EXPECT_TRUE(found->second == contentOf(n)) << kWalk[n];
    }
}

}  // namespace
