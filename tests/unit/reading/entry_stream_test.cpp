// An entry read in chunks gives the verdict, the words and the bytes that
// the whole read of the same entry gives, whatever the damage and wherever
// it lies.
#include "reading/entry_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/open_archive.h"
#include "tests/support/fixture_archive.h"
#include "tests/support/noise.h"
#include "tests/support/test_files.h"
#include "tests/support/zlib_streams.h"

namespace {

// Larger than a few chunks, packed or not, so that the damage below lies in
// the stream's first chunk or in its last one.
const std::string kContent = fixture::noise(3 * kStreamChunkBytes + 12345, 7);

// One parameter: whether the single entry is deflated, and an edit applied to its record or
// payload before the archive is built.
struct Case {
    const char* name;
    bool compressed;
    void (*damage)(fixture::Entry& entry);
};

// Compresses the same content anew on each call, so each damage edits its own copy of the stream.
std::string packed() { return fixture::compressZlib(kContent); }

const Case kCases[] = {
    {"sound, compressed", true, [](fixture::Entry&) {}},
    {"sound, stored", false, [](fixture::Entry&) {}},
    {"corrupt in the first chunk", true,
     [](fixture::Entry& entry) {
         std::string stream = packed();
         // Flipping four bits of byte 100 spoils the stream early, in data the inflater reaches
         // first.
         stream[100] = static_cast<char>(stream[100] ^ 0x55);
         entry.payload = stream;
     }},
    {"check value wrong, in the last chunk", true,
     [](fixture::Entry& entry) {
         std::string stream = packed();
         // The last bytes of a zlib stream are its Adler-32 check value, so the data still
         // inflates in full and only the final check fails.
         stream.back() = static_cast<char>(stream.back() ^ 1);
         entry.payload = stream;
     }},
    {"cut short", true, [](fixture::Entry& entry) { entry.payload = packed().substr(0, 2 * kStreamChunkBytes); }},
    {"inflates to more than its size", true,
     [](fixture::Entry& entry) { entry.size = static_cast<std::uint32_t>(kContent.size() - 1000); }},
    {"inflates to fewer than its size", true,
     [](fixture::Entry& entry) { entry.size = static_cast<std::uint32_t>(kContent.size() + 1000); }},
    {"compressed, past the end", true, [](fixture::Entry& entry) { entry.offset = 0xFFFFFF00u; }},
    {"stored, reaching past the end", false,
     [](fixture::Entry& entry) { entry.size = static_cast<std::uint32_t>(kContent.size() + 1); }},
};

// What a read reported, together with every byte it produced, so the two ways of reading can be
// compared.
struct Outcome {
    EntryRead read;
    std::string bytes;
};

// Each parameter gets a fresh archive of one entry, built and opened in SetUp and released in
// TearDown.
class ChunkedReads : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        fixture::Entry entry("big.bin", kContent, GetParam().compressed);
        GetParam().damage(entry);
        const std::string path = folder_.pathOf("test.dat");
        fixture::writeFile(path, fixture::buildArchive({entry}));
        ASSERT_EQ(openArchive(archive_, path.c_str()), ArchiveOpening::opened);
    }
    void TearDown() override { releaseArchive(archive_); }

    Outcome readWhole() {
        // The whole read goes through EntryReader with a read-ahead planned for entry 0 alone and
        // default limits; bytes are kept only when a buffer came back.
        ReadAhead ahead(archive_.archiveStream, archive_.entries.get(), {0}, ReadAheadLimits{});
        EntryPayload payload;
        Outcome outcome{EntryReader(archive_.archiveStream, ahead).whole(0, archive_.entries[0], payload), {}};
        if (payload.bytes) outcome.bytes.assign(reinterpret_cast<const char*>(payload.bytes.get()), payload.length);
        return outcome;
    }

    Outcome readInChunks() {
        Outcome outcome;
        // The sink appends every chunk and returns true to ask for more; a chunk above
        // kStreamChunkBytes fails the test.
        outcome.read = streamEntry(archive_.archiveStream, archive_.entries[0],
                                   [&outcome](const unsigned char* bytes, std::size_t length) {
                                       EXPECT_LE(length, kStreamChunkBytes);
                                       outcome.bytes.append(reinterpret_cast<const char*>(bytes), length);
                                       return true;
                                   });
        return outcome;
    }

    fixture::ScratchFolder folder_{"entry-stream"};
    LoadedArchive archive_;
};

TEST_P(ChunkedReads, TellWhatTheWholeReadTells) {
    const Outcome whole = readWhole();
    const Outcome chunked = readInChunks();
    EXPECT_EQ(chunked.read.verdict, whole.read.verdict);
    EXPECT_EQ(chunked.read.reason, whole.read.reason);
    // What a sound or short stream gave is the same; a failed one may have
    // given some of its bytes before its fault showed, never more than its size.
    if (whole.read.verdict == ReadVerdict::failed)
        EXPECT_LE(chunked.bytes.size(), archive_.entries[0].size);
    else
        EXPECT_TRUE(chunked.bytes == whole.bytes) << chunked.bytes.size() << " bytes against " << whole.bytes.size();
}

// gtest names may hold only letters, digits and underscores, so each case's name keeps just its
// letters and digits: "sound, compressed" becomes "soundcompressed".
INSTANTIATE_TEST_SUITE_P(Cases, ChunkedReads, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name))
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

// The sink's first call makes calls 1 and returns true; its second makes it 2 and returns false.
// The read must stop there with outputStopped and no third call.
TEST(ChunkedRead, StopsAtTheFirstChunkTheSinkRefuses) {
    fixture::ScratchFolder folder("entry-stream-stop");
    const std::string path = folder.pathOf("test.dat");
    fixture::writeFile(path, fixture::buildArchive({{"big.bin", kContent, true}}));
    LoadedArchive archive;
    ASSERT_EQ(openArchive(archive, path.c_str()), ArchiveOpening::opened);
    int calls = 0;
    const EntryRead read = streamEntry(archive.archiveStream, archive.entries[0],
                                       [&calls](const unsigned char*, std::size_t) { return ++calls < 2; });
    EXPECT_EQ(read.verdict, ReadVerdict::outputStopped);
    EXPECT_EQ(calls, 2);
    // Released by hand, since this test has no fixture to do it.
    releaseArchive(archive);
}

}  // namespace
