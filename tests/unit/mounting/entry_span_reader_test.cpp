// Spans of an entry read at any offset, in any order, on several threads:
// always the entry's own bytes, the faults of its stream in kdat's words,
// and a compressed entry inflated about once however it is read.
#include "mounting/entry_span_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <latch>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "archive/open_archive.h"
#include "reading/entry_reader.h"
#include "mounting/diagnostic_counters.h"
#include "tests/support/fixture_archive.h"
#include "tests/support/noise.h"
#include "tests/support/test_files.h"
#include "tests/support/zlib_streams.h"

namespace {

using diagnostics::spanBytesInflated;

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kRequest = 128 * kKiB;

// Small limits, so that a few MiB hold many checkpoints and a small entry
// is one read whole.
const SpanReaderLimits kLimits{1024 * kKiB, 64 * kKiB, 256 * kKiB};

// Runs of noise between runs of repeated words with a varying letter in
// them: deflate emits many blocks, of uneven sizes, and copies reach back
// across block boundaries.
std::string variedBytes(std::size_t length, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes;
    bytes.reserve(length + 8 * kKiB);
    const std::string words = "the archive keeps its entries raw or deflated; ";
    while (bytes.size() < length) {
        const std::size_t run = 512 + random() % (6 * kKiB);
        if (random() % 3 == 0) {
            bytes += fixture::noise(run, static_cast<unsigned>(random()));
            continue;
        }
        for (std::size_t made = 0; made < run; made += words.size()) {
            std::string line = words;
            line[random() % line.size()] = static_cast<char>('a' + random() % 26);
            bytes += line;
        }
    }
    bytes.resize(length);
    return bytes;
}

const std::string& largeContent() {
    static const std::string content = variedBytes(3 * 1024 * kKiB + 777, 11);
    return content;
}

const std::string& smallContent() {
    static const std::string content = variedBytes(40 * kKiB + 5, 12);
    return content;
}

std::string asText(const std::vector<unsigned char>& bytes, std::size_t length) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), length);
}

// An archive written to a scratch folder and opened.
class ScratchArchive {
public:
    ScratchArchive(const std::string& name, const std::vector<fixture::Entry>& entries)
        : folder_(name), path_(folder_.pathOf("test.dat")) {
        fixture::writeFile(path_, fixture::buildArchive(entries));
        opened_ = openArchive(archive_, path_.c_str()) == ArchiveOpening::opened;
    }
    ~ScratchArchive() { releaseArchive(archive_); }

    bool opened() const { return opened_; }
    LoadedArchive& archive() { return archive_; }
    const std::string& path() const { return path_; }

    // What kdat's cat says of the entry, read in chunks, and the bytes it
    // writes before it says so.
    EntryRead cat(std::int32_t index, std::string& bytes) {
        return streamEntry(archive_.archiveStream, archive_.entries[index],
                           [&bytes](const unsigned char* chunk, std::size_t length) {
                               bytes.append(reinterpret_cast<const char*>(chunk), length);
                               return true;
                           });
    }

private:
    fixture::ScratchFolder folder_;
    std::string path_;
    LoadedArchive archive_;
    bool opened_ = false;
};

struct Span {
    std::uint64_t offset;
    std::size_t length;
};

struct Pattern {
    const char* name;
    std::vector<Span> (*spans)(std::size_t size);
};

const Pattern kPatterns[] = {
    {"WholeInOneRead",
     [](std::size_t size) {
         return std::vector<Span>{{0, size}};
     }},
    {"SequentialRequests",
     [](std::size_t size) {
         std::vector<Span> spans;
         for (std::size_t at = 0; at < size; at += kRequest) spans.push_back({at, kRequest});
         return spans;
     }},
    {"BackwardsInBlocks",
     [](std::size_t size) {
         std::vector<Span> spans;
         for (std::size_t end = size; end > 0; end -= std::min(end, kRequest))
             spans.push_back({end - std::min(end, kRequest), kRequest});
         return spans;
     }},
    {"RandomOffsetsAndLengths",
     [](std::size_t size) {
         std::mt19937 random(5);
         std::vector<Span> spans;
         for (int i = 0; i < 60; ++i) spans.push_back({random() % size, 1 + random() % (300 * kKiB)});
         return spans;
     }},
    {"PastAndAcrossTheEnd",
     [](std::size_t size) {
         return std::vector<Span>{{size, 100}, {size + 12345, 10}, {size - 1000, kRequest}, {size - 1, 1}, {0, 0}};
     }},
};

struct EntryKind {
    const char* name;
    const std::string& (*content)();
    bool compressed;
};

const EntryKind kKinds[] = {
    {"Stored", largeContent, false},
    {"SmallCompressed", smallContent, true},
    {"LargeCompressed", largeContent, true},
};

class SpanPatterns : public ::testing::TestWithParam<std::tuple<EntryKind, Pattern>> {};

TEST_P(SpanPatterns, GiveTheEntrysOwnBytes) {
    const auto& [kind, pattern] = GetParam();
    const std::string& content = kind.content();
    ScratchArchive scratch("span-patterns",
                           {{"other.txt", "before it", true}, {"entry.bin", content, kind.compressed}});
    ASSERT_TRUE(scratch.opened());
    EntrySpanReader reader(scratch.archive(), kLimits);
    for (const Span& span : pattern.spans(content.size())) {
        std::vector<unsigned char> buffer(span.length + 1);
        const SpanRead read = reader.read(1, span.offset, buffer.data(), span.length);
        ASSERT_EQ(read.outcome, SpanOutcome::read) << span.offset << ": " << read.reason;
        const std::size_t expected =
            span.offset >= content.size() ? 0 : std::min<std::uint64_t>(span.length, content.size() - span.offset);
        ASSERT_EQ(read.length, expected) << "at " << span.offset;
        ASSERT_TRUE(asText(buffer, read.length) ==
                    content.substr(std::min<std::size_t>(span.offset, content.size()), expected))
            << "at " << span.offset << ", " << span.length << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, SpanPatterns,
                         ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::ValuesIn(kPatterns)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// Two threads read each entry in order, taking requests by turns, and two
// more read at random, all on one reader.
TEST(SpanReader, GivesTheRightBytesOnSeveralThreadsAtOnce) {
    std::vector<fixture::Entry> entries;
    for (const EntryKind& kind : kKinds) entries.emplace_back(kind.name, kind.content(), kind.compressed);
    ScratchArchive scratch("span-threads", entries);
    ASSERT_TRUE(scratch.opened());
    EntrySpanReader reader(scratch.archive(), kLimits);
    std::atomic<int> wrong{0};
    auto check = [&](std::int32_t index, std::uint64_t offset, std::size_t length) {
        const std::string& content = kKinds[index].content();
        std::vector<unsigned char> buffer(length);
        const SpanRead read = reader.read(index, offset, buffer.data(), length);
        const std::size_t expected = std::min<std::size_t>(length, content.size() - offset);
        if (read.outcome != SpanOutcome::read || read.length != expected ||
            asText(buffer, read.length) != content.substr(offset, expected))
            ++wrong;
    };
    std::vector<std::thread> threads;
    for (std::int32_t index = 0; index < 3; ++index) {
        auto next = std::make_shared<std::atomic<std::uint64_t>>(0);
        for (int turn = 0; turn < 2; ++turn)
            threads.emplace_back([&, index, next] {
                const std::size_t size = kKinds[index].content().size();
                for (std::uint64_t at = next->fetch_add(kRequest); at < size; at = next->fetch_add(kRequest))
                    check(index, at, kRequest);
            });
    }
    for (unsigned seed = 1; seed <= 2; ++seed)
        threads.emplace_back([&, seed] {
            std::mt19937 random(seed);
            for (int i = 0; i < 40; ++i) {
                const auto index = static_cast<std::int32_t>(random() % 3);
                const std::size_t size = kKinds[index].content().size();
                check(index, random() % size, 1 + random() % (200 * kKiB));
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

struct Fault {
    const char* name;
    bool compressed;
    const std::string& (*content)();
    void (*damage)(fixture::Entry& entry);
};

std::string flipped(std::string bytes, std::size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
    return bytes;
}

const Fault kFaults[] = {
    {"LargeCorruptMidway", true, largeContent,
     [](fixture::Entry& entry) {
         const std::string stream = fixture::compressZlib(entry.content);
         entry.payload = flipped(stream, stream.size() / 2);
     }},
    {"LargeTooShort", true, largeContent,
     [](fixture::Entry& entry) { entry.size = static_cast<std::uint32_t>(entry.content.size() + 1000); }},
    {"LargeTooLong", true, largeContent,
     [](fixture::Entry& entry) { entry.size = static_cast<std::uint32_t>(entry.content.size() - 1000); }},
    {"LargeCheckValueWrong", true, largeContent,
     [](fixture::Entry& entry) {
         const std::string stream = fixture::compressZlib(entry.content);
         entry.payload = flipped(stream, stream.size() - 1);
     }},
    {"LargeCutShort", true, largeContent,
     [](fixture::Entry& entry) { entry.payload = fixture::compressZlib(entry.content).substr(0, 200000); }},
    {"LargePresetDictionary", true, largeContent,
     [](fixture::Entry& entry) { entry.payload = fixture::compressWithDictionary(entry.content, "the archive"); }},
    {"LargePastTheEndOfTheFile", true, largeContent, [](fixture::Entry& entry) { entry.offset = 0xFFFFFF00u; }},
    {"SmallCorrupt", true, smallContent,
     [](fixture::Entry& entry) { entry.payload = flipped(fixture::compressZlib(entry.content), 300); }},
    {"SmallTooShort", true, smallContent,
     [](fixture::Entry& entry) { entry.size = static_cast<std::uint32_t>(entry.content.size() + 1); }},
    {"SmallTooLong", true, smallContent,
     [](fixture::Entry& entry) { entry.size = static_cast<std::uint32_t>(entry.content.size() - 1); }},
    {"StoredPastTheEndOfTheFile", false, smallContent, [](fixture::Entry& entry) { entry.offset = 0xFFFFFF00u; }},
};

class SpanFaults : public ::testing::TestWithParam<Fault> {};

// Read in order, the entry gives the bytes kdat cat gives until the request
// that meets its fault (a damaged stream may inflate to wrong bytes for a
// while before the damage shows), which is broken in kdat cat's words; so is
// every read after it, from wherever.
TEST_P(SpanFaults, BreakTheEntryInKdatsWordsForGood) {
    const Fault& fault = GetParam();
    fixture::Entry entry("entry.bin", fault.content(), fault.compressed);
    fault.damage(entry);
    ScratchArchive scratch("span-faults", {entry, {"sound.bin", smallContent(), true}});
    ASSERT_TRUE(scratch.opened());
    std::string catBytes;
    const EntryRead cat = scratch.cat(0, catBytes);
    ASSERT_NE(cat.verdict, ReadVerdict::sound);
    EntrySpanReader reader(scratch.archive(), kLimits);
    std::vector<unsigned char> buffer(kRequest);
    SpanRead read;
    std::uint64_t at = 0;
    for (; at < scratch.archive().entries[0].size; at += kRequest) {
        read = reader.read(0, at, buffer.data(), kRequest);
        if (read.outcome != SpanOutcome::read) break;
        ASSERT_LE(at + read.length, catBytes.size());
        ASSERT_TRUE(asText(buffer, read.length) == catBytes.substr(at, read.length)) << "at " << at;
    }
    EXPECT_EQ(read.outcome, SpanOutcome::entryBroken);
    EXPECT_EQ(read.reason, cat.reason);
    for (const std::uint64_t again : {std::uint64_t{0}, at / 2, at}) {
        const SpanRead later = reader.read(0, again, buffer.data(), kRequest);
        EXPECT_EQ(later.outcome, SpanOutcome::entryBroken) << "at " << again;
        EXPECT_EQ(later.reason, cat.reason);
    }
    EXPECT_EQ(reader.read(1, 0, buffer.data(), kRequest).outcome, SpanOutcome::read);
}

INSTANTIATE_TEST_SUITE_P(Faults, SpanFaults, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpanReader, TellsOfAChangedArchiveFromThenOn) {
    ScratchArchive scratch("span-changed", {{"a.bin", smallContent(), true}, {"b.bin", "stored", false}});
    ASSERT_TRUE(scratch.opened());
    EntrySpanReader reader(scratch.archive(), kLimits);
    std::vector<unsigned char> buffer(kRequest);
    ASSERT_EQ(reader.read(0, 0, buffer.data(), kRequest).outcome, SpanOutcome::read);
    std::ofstream(scratch.path(), std::ios::binary | std::ios::app) << 'x';
    EXPECT_EQ(reader.read(0, 0, buffer.data(), kRequest).outcome, SpanOutcome::archiveChanged);
    EXPECT_EQ(reader.read(1, 0, buffer.data(), kRequest).outcome, SpanOutcome::archiveChanged);
}

// Told by someone who looks at the file otherwise (the mount's watcher, by
// its times), the reader tells the change at every read though the file's
// length and time are as they were, and hands nothing over, not even an
// entry it holds inflated.
TEST(SpanReader, MarkedChangedItReadsAndHandsOverNothing) {
    ScratchArchive scratch("span-marked", {{"a.bin", smallContent(), true}, {"b.bin", "stored", false}});
    ASSERT_TRUE(scratch.opened());
    EntrySpanReader reader(scratch.archive(), kLimits);
    std::vector<unsigned char> buffer(kRequest);
    ASSERT_EQ(reader.read(0, 0, buffer.data(), kRequest).outcome, SpanOutcome::read);
    ASSERT_GT(reader.cachedBytes(), 0u);
    EXPECT_FALSE(reader.changed());
    reader.markChanged();
    EXPECT_TRUE(reader.changed());
    for (std::int32_t index = 0; index < 2; ++index) {
        EXPECT_EQ(reader.read(index, 0, buffer.data(), kRequest).outcome, SpanOutcome::archiveChanged) << index;
        int handed = 0;
        reader.prefetch(index, [&](const unsigned char*, std::size_t) { ++handed; });
        EXPECT_EQ(handed, 0) << index;
    }
}

// Writes `bytes` over the end of the file, in place, a page at a time from
// the last page back.
void overwriteEndBackwards(std::fstream& file, std::uint64_t fileLength, const std::string& bytes) {
    constexpr std::size_t kPage = 4096;
    for (std::size_t end = bytes.size(); end > 0;) {
        const std::size_t start = end > kPage ? end - kPage : 0;
        file.seekp(static_cast<std::streamoff>(fileLength - bytes.size() + start));
        file.write(bytes.data() + start, static_cast<std::streamsize>(end - start));
        file.flush();
        end = start;
    }
}

// A stored entry read whole while its last bytes are written over in place,
// from the end back, as the read goes forward: the read gives the old bytes
// or tells the change, never old bytes then new. A few rounds, as the write
// must land in the middle of the read; the file dated long ago, so that the
// first write changes its time whatever the clock's grain.
TEST(SpanReader, AReadDuringARewriteGivesTheOldBytesOrTellsTheChange) {
    const std::string& content = largeContent();
    const std::string other = variedBytes(kRequest, 21);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ScratchArchive scratch("span-rewrite", {{"stored.bin", content}});
        releaseArchive(scratch.archive());
        std::filesystem::last_write_time(scratch.path(), std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400));
        ASSERT_EQ(openArchive(scratch.archive(), scratch.path().c_str()), ArchiveOpening::opened);
        const std::uint64_t fileLength = std::filesystem::file_size(scratch.path());
        std::fstream file(scratch.path(), std::ios::binary | std::ios::in | std::ios::out);
        EntrySpanReader reader(scratch.archive(), kLimits);
        std::atomic<bool> inRead{false}, told{false};
        std::atomic<int> wrong{0}, broken{0};
        std::thread reading([&] {
            std::vector<unsigned char> buffer(content.size());
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!told && std::chrono::steady_clock::now() < until) {
                inRead = true;
                const SpanRead read = reader.read(0, 0, buffer.data(), buffer.size());
                inRead = false;
                if (read.outcome == SpanOutcome::archiveChanged) told = true;
                else if (read.outcome != SpanOutcome::read) ++broken;
                else if (read.length != content.size() || std::memcmp(buffer.data(), content.data(), read.length) != 0)
                    ++wrong;
            }
        });
        while (!inRead) {
        }
        overwriteEndBackwards(file, fileLength, other);
        reading.join();
        EXPECT_TRUE(told);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(broken, 0);
    }
}

// However many threads ask for a small entry at once, it is inflated once.
TEST(SpanReader, InflatesAnEntryReadWholeOnceForReadsThatStartTogether) {
    // Large enough to take a while, so that the threads meet.
    const std::string& content = largeContent();
    ScratchArchive scratch("span-once", {{"whole.bin", content, true}});
    ASSERT_TRUE(scratch.opened());
    EntrySpanReader reader(scratch.archive(), {8 * 1024 * kKiB, 4 * 1024 * kKiB, 256 * kKiB});
    const std::uint64_t start = spanBytesInflated();
    std::latch together(6);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 6; ++thread)
        threads.emplace_back([&] {
            std::vector<unsigned char> buffer(kRequest);
            together.arrive_and_wait();
            const SpanRead read = reader.read(0, 0, buffer.data(), kRequest);
            if (read.outcome != SpanOutcome::read || asText(buffer, read.length) != content.substr(0, kRequest))
                ++wrong;
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(spanBytesInflated() - start, content.size());
    EXPECT_EQ(reader.cachedBytes(), content.size());
}

// A stream much longer than its small file is never held whole: read
// through the index, it is found too long all the same.
TEST(SpanReader, ReadsASmallFileOfALongStreamThroughTheIndex) {
    const std::string& content = largeContent();
    fixture::Entry entry("long.bin", content, true);
    entry.size = 1000;
    ScratchArchive scratch("span-long", {entry});
    ASSERT_TRUE(scratch.opened());
    std::string catBytes;
    const EntryRead cat = scratch.cat(0, catBytes);
    EntrySpanReader reader(scratch.archive(), kLimits);
    std::vector<unsigned char> buffer(kRequest);
    const std::uint64_t start = spanBytesInflated();
    const SpanRead read = reader.read(0, 0, buffer.data(), kRequest);
    EXPECT_EQ(read.outcome, SpanOutcome::entryBroken);
    EXPECT_EQ(read.reason, cat.reason);
    EXPECT_EQ(reader.cachedBytes(), 0u);
    // Inflated to its end in the index's steps, to tell its length.
    EXPECT_EQ(spanBytesInflated() - start, content.size());
}

// Three entries of 40 KiB in a cache of 100 KiB: the third read puts out
// the one used least recently, and only that one is inflated again.
TEST(SpanReader, KeepsTheCacheWithinItsBoundLeastRecentlyUsedOut) {
    std::vector<fixture::Entry> entries;
    for (unsigned seed = 0; seed < 3; ++seed)
        entries.emplace_back("e" + std::to_string(seed), variedBytes(40 * kKiB, seed), true);
    entries.emplace_back("big", variedBytes(60 * kKiB, 9), true);
    ScratchArchive scratch("span-cache", entries);
    ASSERT_TRUE(scratch.opened());
    const SpanReaderLimits limits{100 * kKiB, 64 * kKiB, 256 * kKiB};
    EntrySpanReader reader(scratch.archive(), limits);
    std::vector<unsigned char> buffer(64 * kKiB);
    auto inflatedByRead = [&](std::int32_t index) {
        const std::uint64_t before = spanBytesInflated();
        const SpanRead read = reader.read(index, 100, buffer.data(), 10);
        EXPECT_EQ(read.outcome, SpanOutcome::read);
        EXPECT_TRUE(asText(buffer, read.length) == entries[index].content.substr(100, 10));
        EXPECT_LE(reader.cachedBytes(), limits.cacheBytes);
        return spanBytesInflated() - before;
    };
    for (std::int32_t index : {0, 1, 2}) EXPECT_EQ(inflatedByRead(index), 40 * kKiB);
    EXPECT_EQ(reader.cachedBytes(), 80 * kKiB);
    EXPECT_EQ(inflatedByRead(1), 0u);
    EXPECT_EQ(inflatedByRead(2), 0u);
    EXPECT_EQ(inflatedByRead(0), 40 * kKiB);
    EXPECT_EQ(inflatedByRead(2), 0u);
    EXPECT_EQ(inflatedByRead(1), 40 * kKiB);
    // A larger one puts out as many as it needs room for.
    EXPECT_EQ(inflatedByRead(3), 60 * kKiB);
    EXPECT_EQ(reader.cachedBytes(), 100 * kKiB);
    EXPECT_EQ(inflatedByRead(1), 0u);
    EXPECT_EQ(inflatedByRead(3), 0u);
    EXPECT_EQ(inflatedByRead(2), 40 * kKiB);
}

TEST(SpanReader, DoesNotCacheAnEntryLargerThanTheWholeCache) {
    const std::string content = variedBytes(60 * kKiB, 3);
    ScratchArchive scratch("span-uncached", {{"big", content, true}});
    ASSERT_TRUE(scratch.opened());
    EntrySpanReader reader(scratch.archive(), {50 * kKiB, 64 * kKiB, 256 * kKiB});
    std::vector<unsigned char> buffer(content.size());
    for (int time = 0; time < 2; ++time) {
        const SpanRead read = reader.read(0, 0, buffer.data(), buffer.size());
        ASSERT_EQ(read.outcome, SpanOutcome::read);
        EXPECT_TRUE(asText(buffer, read.length) == content);
        EXPECT_EQ(reader.cachedBytes(), 0u);
    }
}

// Read ahead whole are the entries kept whole and the stored ones no larger;
// what is read ahead comes whole and exact, and a large entry never does.
TEST(SpanReader, ReadsAheadWholeOnlyTheEntriesNoLargerThanTheLimit) {
    const std::string small = variedBytes(40 * kKiB, 5);
    const std::string large = variedBytes(80 * kKiB, 6);
    ScratchArchive scratch("span-ahead", {{"small.z", small, true}, {"small", small}, {"large.z", large, true}, {"large", large}});
    ASSERT_TRUE(scratch.opened());
    EntrySpanReader reader(scratch.archive(), kLimits);
    const std::vector<std::pair<const std::string*, bool>> expected = {
        {&small, true}, {&small, true}, {&large, false}, {&large, false}};
    for (std::int32_t index = 0; index < 4; ++index) {
        EXPECT_EQ(reader.readsAheadWhole(index), expected[index].second) << index;
        std::string handed;
        int calls = 0;
        reader.prefetch(index, [&](const unsigned char* bytes, std::size_t length) {
            ++calls;
            handed.assign(reinterpret_cast<const char*>(bytes), length);
        });
        EXPECT_EQ(calls, expected[index].second ? 1 : 0) << index;
        if (calls == 1) {
            EXPECT_TRUE(handed == *expected[index].first) << index;
        }
    }
}

// Read in order, the large entry's stream is inflated once; once its index
// is made, a read anywhere inflates no more than a checkpoint's span before
// the bytes it asks for.
TEST(SpanReader, InflatesOnceInOrderAndASpanAtMostAnywhereElse) {
    const std::string& content = largeContent();
    ScratchArchive scratch("span-linear", {{"large.bin", content, true}});
    ASSERT_TRUE(scratch.opened());
    EntrySpanReader reader(scratch.archive(), kLimits);
    std::vector<unsigned char> buffer(kRequest);
    const std::uint64_t start = spanBytesInflated();
    for (std::uint64_t at = 0; at < content.size(); at += kRequest)
        ASSERT_EQ(reader.read(0, at, buffer.data(), kRequest).outcome, SpanOutcome::read);
    const std::uint64_t sequential = spanBytesInflated() - start;
    EXPECT_LE(sequential, content.size() * 11 / 10);
    RecordProperty("SequentialInflatedBytes", std::to_string(sequential));

    std::mt19937 random(3);
    std::uint64_t most = 0;
    for (int i = 0; i < 30; ++i) {
        const std::uint64_t before = spanBytesInflated();
        const std::uint64_t at = random() % content.size();
        const SpanRead read = reader.read(0, at, buffer.data(), kRequest);
        ASSERT_EQ(read.outcome, SpanOutcome::read);
        ASSERT_TRUE(asText(buffer, read.length) == content.substr(at, read.length));
        most = std::max(most, spanBytesInflated() - before);
    }
    // A checkpoint waits for the end of the block that crosses its spacing.
    const std::uint64_t blockSlack = 64 * kKiB;
    EXPECT_LE(most, kLimits.checkpointSpacing + kRequest + blockSlack);
    RecordProperty("MostInflatedByARandomRead", std::to_string(most));
}

// zlib reads with its whole window whatever smaller one the header names,
// and so does kdat cat.
TEST(SpanReader, ReadsAStreamWhoseHeaderNamesTheSmallestWindow) {
    const std::string& content = largeContent();
    fixture::Entry entry("large.bin", content, true);
    entry.payload = fixture::withWindowField(fixture::compressZlib(content), 0);
    ScratchArchive scratch("span-window", {entry});
    ASSERT_TRUE(scratch.opened());
    std::string catBytes;
    ASSERT_EQ(scratch.cat(0, catBytes).verdict, ReadVerdict::sound);
    EntrySpanReader reader(scratch.archive(), kLimits);
    std::vector<unsigned char> buffer(kRequest);
    for (const std::uint64_t at : {std::uint64_t{0}, std::uint64_t{content.size() / 2}, std::uint64_t{kRequest}}) {
        const SpanRead read = reader.read(0, at, buffer.data(), kRequest);
        ASSERT_EQ(read.outcome, SpanOutcome::read) << read.reason;
        EXPECT_TRUE(asText(buffer, read.length) == content.substr(at, read.length)) << "at " << at;
    }
}

// Two threads reading in order may each come for its span after the other's:
// the later span's read skips the earlier span, which is then still at hand.
TEST(SpanReader, InflatesOnceWhenRequestsInOrderComeInPairsSwapped) {
    const std::string& content = largeContent();
    ScratchArchive scratch("span-swapped", {{"large.bin", content, true}});
    ASSERT_TRUE(scratch.opened());
    EntrySpanReader reader(scratch.archive(), kLimits);
    std::vector<unsigned char> buffer(kRequest);
    const std::uint64_t start = spanBytesInflated();
    for (std::uint64_t pair = 0; pair < content.size(); pair += 2 * kRequest)
        for (const std::uint64_t at : {pair + kRequest, pair}) {
            if (at >= content.size()) continue;
            const SpanRead read = reader.read(0, at, buffer.data(), kRequest);
            ASSERT_EQ(read.outcome, SpanOutcome::read);
            ASSERT_TRUE(asText(buffer, read.length) == content.substr(at, read.length)) << "at " << at;
        }
    EXPECT_LE(spanBytesInflated() - start, content.size() * 11 / 10);
}

// A ring smaller than the entry, so that the read-ahead goes round it many
// times; reads in order, some in pairs swapped, get the entry's bytes, and
// the stream is still inflated about once.
TEST(SpanReader, ReadsInOrderThroughARingSmallerThanTheEntry) {
    const std::string& content = largeContent();
    ScratchArchive scratch("span-ahead", {{"large.bin", content, true}});
    ASSERT_TRUE(scratch.opened());
    // Its quarter kept behind the reads holds a request that comes late.
    SpanReaderLimits limits = kLimits;
    limits.readAheadBytes = 1024 * kKiB;
    EntrySpanReader reader(scratch.archive(), limits);
    std::vector<unsigned char> buffer(kRequest);
    const std::uint64_t start = spanBytesInflated();
    for (std::uint64_t pair = 0; pair < content.size(); pair += 2 * kRequest)
        for (const std::uint64_t at : pair % (6 * kRequest) == 0 ? std::vector{pair + kRequest, pair}
                                                                   : std::vector{pair, pair + kRequest}) {
            if (at >= content.size()) continue;
            const SpanRead read = reader.read(0, at, buffer.data(), kRequest);
            ASSERT_EQ(read.outcome, SpanOutcome::read);
            ASSERT_TRUE(asText(buffer, read.length) == content.substr(at, read.length)) << "at " << at;
        }
    EXPECT_LE(spanBytesInflated() - start, content.size() * 11 / 10);
}

// A reader going through the entry in order and another reading here and
// there in it take turns: both get the entry's bytes, while the read-ahead
// of the first goes on round its ring.
TEST(SpanReader, AReaderElsewhereInTheEntryAndOneInOrderBothReadExactly) {
    const std::string& content = largeContent();
    ScratchArchive scratch("span-ahead-mixed", {{"large.bin", content, true}});
    ASSERT_TRUE(scratch.opened());
    SpanReaderLimits limits = kLimits;
    limits.readAheadBytes = 1024 * kKiB;
    EntrySpanReader reader(scratch.archive(), limits);
    std::vector<unsigned char> buffer(kRequest);
    std::mt19937 random(7);
    for (std::uint64_t at = 0; at < content.size(); at += kRequest) {
        const std::uint64_t elsewhere = random() % content.size();
        for (const std::uint64_t from : {at, elsewhere}) {
            const SpanRead read = reader.read(0, from, buffer.data(), kRequest);
            ASSERT_EQ(read.outcome, SpanOutcome::read) << "at " << from;
            ASSERT_TRUE(asText(buffer, read.length) == content.substr(from, read.length)) << "at " << from;
        }
    }
}

// The read-ahead meets the damage before the reads do; the reads still get
// kdat cat's bytes up to the request that meets it, and then its words.
TEST(SpanReader, AFaultMetAheadReachesTheReadThatComesForIt) {
    fixture::Entry entry("entry.bin", largeContent(), true);
    const std::string stream = fixture::compressZlib(entry.content);
    entry.payload = flipped(stream, stream.size() / 3);
    ScratchArchive scratch("span-ahead-fault", {entry});
    ASSERT_TRUE(scratch.opened());
    std::string catBytes;
    const EntryRead cat = scratch.cat(0, catBytes);
    ASSERT_NE(cat.verdict, ReadVerdict::sound);
    SpanReaderLimits limits = kLimits;
    limits.readAheadBytes = 512 * kKiB;
    EntrySpanReader reader(scratch.archive(), limits);
    std::vector<unsigned char> buffer(kRequest);
    std::uint64_t at = 0;
    SpanRead read;
    for (; at < entry.content.size(); at += kRequest) {
        read = reader.read(0, at, buffer.data(), kRequest);
        if (read.outcome != SpanOutcome::read) break;
        ASSERT_TRUE(asText(buffer, read.length) == catBytes.substr(at, read.length)) << "at " << at;
    }
    EXPECT_EQ(read.outcome, SpanOutcome::entryBroken);
    EXPECT_EQ(read.reason, cat.reason);
    EXPECT_GE(at + kRequest, catBytes.size()) << "broken only where kdat cat stops";
    EXPECT_EQ(reader.read(0, 0, buffer.data(), kRequest).outcome, SpanOutcome::entryBroken);
}

}  // namespace
