// The archive writer on memory: what it does at the format's size limit,
// with files that change while they are read, and with payloads that cross
// its reads, whose bytes must be what zlib's one-call compress gives.
#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <utility>
#include <string>

#include "archive/archive_writer.h"
#include "tests/support/directory_records.h"
#include "tests/support/noise.h"
#include "tests/support/zlib_streams.h"

namespace {

class MemorySink : public ArchiveSink {
public:
    bool writeAt(std::uint64_t offset, const unsigned char* bytes, std::size_t length) override {
        if (offset + length > bytes_.size()) bytes_.resize(offset + length);
        std::memcpy(bytes_.data() + offset, bytes, length);
        ++writes_;
        return !failing_;
    }
    std::string bytes_;
    int writes_ = 0;
    bool failing_ = false;
};

// A file whose bytes are `content`, or that gives `extra` more bytes than it
// claims on its first reading, as a file still being written would.
class MemorySource : public PayloadSource {
public:
    explicit MemorySource(std::string content) : content_(std::move(content)) {}
    std::int64_t read(unsigned char* into, std::size_t capacity) override {
        const std::size_t count = std::min(capacity, content_.size() - at_);
        std::memcpy(into, content_.data() + at_, count);
        at_ += count;
        return static_cast<std::int64_t>(count);
    }
    bool rewind() override {
        at_ = 0;
        ++rewinds_;
        return true;
    }
    std::string content_;
    std::size_t at_ = 0;
    int rewinds_ = 0;
};

std::string repeatedText(std::size_t length) {
    std::string text;
    for (int line = 0; text.size() < length; ++line) text += "line " + std::to_string(line % 977) + " of the map\n";
    text.resize(length);
    return text;
}

std::uint32_t numberAt(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8 |
           static_cast<unsigned char>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

TEST(ArchiveWriter, PayloadsAcrossManyReadsAreZlibsOwnBytes) {
    const std::string text = repeatedText(3 * (1 << 20) + 12345);
    const std::string noise = fixture::noise((1 << 20) + 7, 4);
    MemorySink sink;
    ArchiveWriter writer(sink, {});
    MemorySource textSource(text), noiseSource(noise);
    ASSERT_EQ(writer.add("text", textSource, text.size(), false), PackOutcome::done);
    ASSERT_EQ(writer.add("noise", noiseSource, noise.size(), false), PackOutcome::done);
    ASSERT_EQ(writer.finish(), PackOutcome::done);
    const std::string deflated = fixture::compressZlib(text);
    EXPECT_EQ(sink.bytes_.substr(16, deflated.size()), deflated);
    EXPECT_EQ(sink.bytes_.substr(16 + deflated.size(), noise.size()), noise);
    EXPECT_EQ(noiseSource.rewinds_, 1) << "read again to be stored, once deflating proved useless";
    EXPECT_EQ(sink.bytes_.size(), writer.length());
    EXPECT_EQ(writer.length(), 16 + deflated.size() + noise.size() + 2 * 144);
    EXPECT_LT(sink.writes_, 12) << "the sink sees few, large writes";
}

// Deflating a file that saves nothing is given up as soon as its stream
// outgrows it, and with some files (this one among them) zlib still holds
// input unread then: the next file's stream must start from its own bytes.
TEST(ArchiveWriter, AFileStoredAfterAllLeavesNothingInTheNextStream) {
    const std::string text = repeatedText(100000);
    const std::string deflated = fixture::compressZlib(text);
    const std::string noise = fixture::noise(70000000, 9);
    MemorySink sink;
    ArchiveWriter writer(sink, {});
    MemorySource noiseSource(noise), textSource(text);
    ASSERT_EQ(writer.add("noise", noiseSource, noise.size(), false), PackOutcome::done);
    ASSERT_EQ(writer.add("text", textSource, text.size(), false), PackOutcome::done);
    ASSERT_EQ(writer.finish(), PackOutcome::done);
    EXPECT_EQ(sink.bytes_.substr(16, noise.size()), noise);
    EXPECT_EQ(sink.bytes_.substr(16 + noise.size(), deflated.size()), deflated);
    EXPECT_EQ(writer.length(), 16 + noise.size() + deflated.size() + 2 * 144);
}

TEST(ArchiveWriter, NothingMayLiePastTheLimit) {
    const std::string noise = fixture::noise(1000, 1);
    struct Case {
        std::uint64_t limit;
        PackOutcome add, finish;
    };
    // header 16 + payload 1000 + one record 144 = 1160 bytes
    for (const Case& limits : {Case{1160, PackOutcome::done, PackOutcome::done},
                               Case{1159, PackOutcome::done, PackOutcome::pastTheLimit},
                               Case{1015, PackOutcome::pastTheLimit, PackOutcome::done}}) {
        SCOPED_TRACE(limits.limit);
        MemorySink sink;
        ArchiveWriter writer(sink, {6, limits.limit});
        MemorySource source(noise);
        ASSERT_EQ(writer.add("noise.bin", source, noise.size(), false), limits.add);
        if (limits.add == PackOutcome::done) {
            EXPECT_EQ(writer.finish(), limits.finish);
        }
    }
}

TEST(ArchiveWriter, AFileThatChangedSizeIsNoEntry) {
    const std::string text = repeatedText(50000);
    for (const bool store : {false, true}) {
        for (const std::size_t claimed : {text.size() - 1, text.size() + 1}) {
            MemorySink sink;
            ArchiveWriter writer(sink, {});
            MemorySource source(text);
            EXPECT_EQ(writer.add("map", source, claimed, store), PackOutcome::changed) << store << " " << claimed;
        }
    }
}

TEST(ArchiveWriter, ASinkThatFailsFailsTheArchive) {
    MemorySink sink;
    sink.failing_ = true;
    ArchiveWriter writer(sink, {});
    MemorySource source(fixture::noise(3 << 20, 2));
    EXPECT_EQ(writer.add("big", source, source.content_.size(), false), PackOutcome::writeFailed);
}

TEST(ArchiveWriter, TheDirectoryRecordsEachEntry) {
    MemorySink sink;
    ArchiveWriter writer(sink, {9, kArchiveLimit});
    MemorySource empty(""), text(repeatedText(4000));
    ASSERT_EQ(writer.add("empty", empty, 0, false), PackOutcome::done);
    ASSERT_EQ(writer.add("dir\\text", text, 4000, false), PackOutcome::done);
    ASSERT_EQ(writer.finish(), PackOutcome::done);
    const std::string& bytes = sink.bytes_;
    const std::uint32_t directory = numberAt(bytes, 4);
    ASSERT_EQ(numberAt(bytes, 8), 288u);
    EXPECT_EQ(std::string(bytes.data() + directory, 6), std::string("empty\0", 6));
    EXPECT_EQ(numberAt(bytes, directory + 128), 16u);
    EXPECT_EQ(numberAt(bytes, directory + 132), 0u);
    EXPECT_EQ(numberAt(bytes, directory + 136), 0u);
    EXPECT_EQ(numberAt(bytes, directory + 144 + 128), 16u) << "an empty file takes no bytes";
    EXPECT_EQ(numberAt(bytes, directory + 144 + 132), 4000u);
    EXPECT_EQ(numberAt(bytes, directory + 144 + 136), directory - 16);
}

// A sink that copies ranges as the host would: it takes them from `source`.
class CopyingSink : public MemorySink {
public:
    bool copyAt(std::uint64_t offset, const ArchiveStream&, std::uint64_t fromOffset, std::uint64_t length) override {
        if (!copying_ || fromOffset + length > source_.size()) return false;
        writeAt(offset, reinterpret_cast<const unsigned char*>(source_.data() + fromOffset), length);
        ++copies_;
        return true;
    }
    std::string source_;
    bool copying_ = true;
    int copies_ = 0;
};

using fixture::directoryRecord;

// Entries that follow one another in the old archive go over in one copy,
// after what was written before them, each at its new place; entries with
// a gap between them, or a sink that cannot copy, leave them to be added
// one by one, with nothing added meanwhile.
TEST(ArchiveWriter, ARunOfEntriesIsCopiedInOneGoOrNotAtAll) {
    const ArchiveStream unused;
    const std::string old = std::string(16, 'h') + "aaaa" + "bbbbbb" + "cc";
    const DirectoryEntry a = directoryRecord("a", 16, 4), b = directoryRecord("b", 20, 100, 6), c = directoryRecord("c", 26, 2);
    const DirectoryEntry run[] = {a, b, c};
    CopyingSink sink;
    sink.source_ = old;
    ArchiveWriter writer(sink, {});
    MemorySource first("first");
    ASSERT_EQ(writer.add("first", first, 5, true), PackOutcome::done);
    ASSERT_TRUE(writer.addCopiedRun(run, unused));
    ASSERT_EQ(writer.finish(), PackOutcome::done);
    EXPECT_EQ(sink.copies_, 1);
    EXPECT_EQ(sink.bytes_.substr(16, 17), "firstaaaabbbbbbcc");
    ASSERT_EQ(writer.entries().size(), 4u);
    EXPECT_EQ(writer.entries()[1].offset, 21u);
    EXPECT_EQ(writer.entries()[2].offset, 25u);
    EXPECT_EQ(writer.entries()[2].size, 100u);
    EXPECT_EQ(writer.entries()[2].packedSize, 6u);
    EXPECT_EQ(writer.entries()[3].offset, 31u);

    const DirectoryEntry gap[] = {a, c};
    CopyingSink refusing;
    refusing.source_ = old;
    refusing.copying_ = false;
    for (auto [sinkUsed, records] : {std::pair{&sink, std::span<const DirectoryEntry>(gap)},
                                     std::pair{&refusing, std::span<const DirectoryEntry>(run)}}) {
        ArchiveWriter other(*sinkUsed, {});
        EXPECT_FALSE(other.addCopiedRun(records, unused));
        EXPECT_TRUE(other.entries().empty());
        EXPECT_EQ(other.length(), kHeaderBytes);
    }
}

TEST(ArchiveWriter, ARunPastTheLimitIsLeftToBeAddedOneByOne) {
    const ArchiveStream unused;
    CopyingSink sink;
    sink.source_ = std::string(16 + 1000, 'x');
    const DirectoryEntry run[] = {directoryRecord("big", 16, 1000)};
    ArchiveWriter writer(sink, {6, 16 + 999});
    EXPECT_FALSE(writer.addCopiedRun(run, unused));
    EXPECT_EQ(sink.copies_, 0);
}

}  // namespace
