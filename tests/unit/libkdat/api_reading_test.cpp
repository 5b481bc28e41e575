// The C API's reading: whole into the caller's buffer, streamed through a
// reader in any lengths, and checked, each with kdat's verdict and words for
// every way a payload can be wrong; and several threads on one archive.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/noise.h"
#include "tests/support/zlib_streams.h"
#include "tests/unit/libkdat/api_fixture.h"

namespace {

// Its 70000 bytes give the sizes in the refusal text checked below: a buffer one byte short holds
// 69999.
const std::string kSmall = fixture::noise(70000, 3);
// Over the size the library reads in chunks rather than whole.
const std::string kLarge = fixture::noise((9u << 20) + 4321, 5);

// Takes the stream by copy and XORs one byte with 0x55, which always changes it, returning the
// damaged copy.
std::string flipped(std::string stream, std::size_t at) {
    stream[at] = static_cast<char>(stream[at] ^ 0x55);
    return stream;
}

// One payload case, given the same expected status and reason by the whole read, the streamed
// reads and the check alike.
struct ReadCase {
    const char* name;
    fixture::Entry entry;
    int status;
    std::string reason;  // after "PATH: #1 NAME: "
    std::string bytes;   // given: the whole content, or what a short stream holds
};

std::vector<ReadCase> readCases() {
    // Builds the expected reason for a wrong declared size: inflatesTo(70000, "more", 69990) gives
    // "inflates to 70000 bytes, more than its size of 69990".
    const auto inflatesTo = [](std::size_t length, const char* comparison, std::size_t size) {
        return "inflates to " + std::to_string(length) + " bytes, " + comparison + " than its size of " +
               std::to_string(size);
    };
    std::vector<ReadCase> cases;
    cases.push_back({"stored", {"e.bin", kSmall}, KDAT_OK, "", kSmall});
    cases.push_back({"compressed", {"e.bin", kSmall, true}, KDAT_OK, "", kSmall});
    cases.push_back({"large, compressed", {"e.bin", kLarge, true}, KDAT_OK, "", kLarge});
    cases.push_back({"empty", {"e.bin", "", true}, KDAT_OK, "", ""});
    fixture::Entry corrupt("e.bin", kSmall, true);
    corrupt.payload = flipped(fixture::compressZlib(kSmall), 200);
    cases.push_back({"corrupt stream", corrupt, KDAT_ERROR_CORRUPT, "compressed data is corrupt", ""});
    fixture::Entry corruptLarge("e.bin", kLarge, true);
    // The second-to-last byte of a zlib stream lies in its Adler-32 trailer, so the deflate data
    // is whole and only the check fails.
    corruptLarge.payload = flipped(fixture::compressZlib(kLarge), fixture::compressZlib(kLarge).size() - 2);
    cases.push_back({"large, check value wrong", corruptLarge, KDAT_ERROR_CORRUPT, "compressed data is corrupt", ""});
    fixture::Entry tooLong("e.bin", kSmall, true);
    // A declared size ten bytes under what the stream holds: inflating overruns it, which counts
    // as corruption, and no bytes are vouched for.
    tooLong.size = static_cast<std::uint32_t>(kSmall.size() - 10);
    cases.push_back({"too long", tooLong, KDAT_ERROR_CORRUPT, inflatesTo(kSmall.size(), "more", kSmall.size() - 10), ""});
    fixture::Entry tooShort("e.bin", kSmall, true);
    // Ten bytes over: the stream ends early, which has its own status, and all 70000 bytes it
    // holds are still expected.
    tooShort.size = static_cast<std::uint32_t>(kSmall.size() + 10);
    cases.push_back({"too short", tooShort, KDAT_ERROR_SHORT, inflatesTo(kSmall.size(), "fewer", kSmall.size() + 10),
                     kSmall});
    fixture::Entry largeShort("e.bin", kLarge, true);
    largeShort.size = static_cast<std::uint32_t>(kLarge.size() + 1);
    cases.push_back({"large, too short", largeShort, KDAT_ERROR_SHORT,
                     inflatesTo(kLarge.size(), "fewer", kLarge.size() + 1), kLarge});
    fixture::Entry pastEnd("e.bin", kSmall, true);
    // An offset this high lies past the end of the small file written here, for a compressed and
    // then a stored entry.
    pastEnd.offset = 0xFFFFFF00u;
    cases.push_back({"past the end", pastEnd, KDAT_ERROR_CORRUPT, "payload reaches past the end of the file", ""});
    fixture::Entry storedPastEnd("e.bin", kSmall);
    storedPastEnd.offset = 0xFFFFFF00u;
    cases.push_back(
        {"stored, reaching past the end", storedPastEnd, KDAT_ERROR_CORRUPT, "payload reaches past the end of the file", ""});
    return cases;
}

class ApiRead : public ::testing::Test {
protected:
    fixture::ScratchFolder folder{"api-read"};
};

TEST_F(ApiRead, WholeStreamedAndCheckedGiveOneVerdict) {
    for (const ReadCase& c : readCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = api::writeArchive(folder, {c.entry});
        api::OpenArchive archive;
        ASSERT_EQ(archive.open(path), KDAT_OK);
        const std::string line = c.status == KDAT_OK ? "" : path + ": #1 e.bin: " + c.reason;
        kdat_entry entry{};
        ASSERT_EQ(kdat_entry_at(archive.get(), 0, &entry, nullptr), KDAT_OK);

        // Sized to the declared size, so the too-long and too-short cases reach the payload
        // instead of the buffer refusal tested below.
        std::vector<char> buffer(entry.size);
        // Preset to a value no read here gives, so a length left unset shows in the byte
        // comparison.
        std::size_t length = 12345;
        kdat_error error{};
        EXPECT_EQ(kdat_read(archive.get(), 0, buffer.data(), buffer.size(), &length, &error), c.status);
        EXPECT_EQ(error.text, line);
        if (c.status == KDAT_OK || c.status == KDAT_ERROR_SHORT) {
            EXPECT_TRUE(std::string(buffer.data(), length) == c.bytes) << "whole read: " << length << " bytes";
        }

        // A chunk of 1 MiB, larger than kSmall, and one of 4093 bytes that ends reads at uneven
        // points in the stream.
        for (const std::size_t chunk : {std::size_t{1} << 20, std::size_t{4093}}) {
            const api::Streamed streamed = api::streamEntry(archive.get(), 0, chunk);
            EXPECT_EQ(streamed.status, c.status) << "chunks of " << chunk;
            EXPECT_EQ(streamed.text, line);
            // A damaged stream may give wrong bytes before the damage shows:
            // only a sound end vouches for them.
            if (c.status == KDAT_OK || c.status == KDAT_ERROR_SHORT) {
                EXPECT_TRUE(streamed.bytes == c.bytes) << "streamed " << streamed.bytes.size() << " bytes";
            }
        }

        // The check hands no bytes out yet must give the same status and text as the reads.
        EXPECT_EQ(kdat_test_entry(archive.get(), 0, &error), c.status);
        EXPECT_EQ(error.text, line);
    }
}

TEST_F(ApiRead, ABufferTooSmallIsRefusedBeforeAnythingIsRead) {
    const std::string path = api::writeArchive(folder, {{"e.bin", kSmall, true}});
    api::OpenArchive archive;
    ASSERT_EQ(archive.open(path), KDAT_OK);
    std::vector<char> buffer(kSmall.size() - 1, 'u');
    std::size_t length = 7;
    kdat_error error{};
    // Refused since 69999 < 70000: length is reset to 0 and the buffer's first byte is still the
    // 'u' it was filled with.
    EXPECT_EQ(kdat_read(archive.get(), 0, buffer.data(), buffer.size(), &length, &error), KDAT_ERROR_BUFFER);
    EXPECT_EQ(std::string(error.text), path + ": #1 e.bin: a buffer of 69999 bytes cannot hold its 70000");
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(buffer[0], 'u');
    // The archive has one entry, so index 1 is out of range; the text numbers entries from 1,
    // hence #2.
    EXPECT_EQ(kdat_read(archive.get(), 1, buffer.data(), buffer.size(), &length, &error), KDAT_ERROR_ARGUMENT);
    EXPECT_EQ(std::string(error.text), path + ": no entry #2");
    kdat_reader* reader = nullptr;
    EXPECT_EQ(kdat_reader_open(archive.get(), 1, &reader, &error), KDAT_ERROR_ARGUMENT);
    EXPECT_EQ(reader, nullptr);
    EXPECT_EQ(kdat_test_entry(archive.get(), -1, &error), KDAT_ERROR_ARGUMENT);
}

// Entries #1 and #4 are sound; #2 has a damaged stream and #3 an unsafe name.
TEST_F(ApiRead, TheCheckOfEveryEntryTellsEachProblemAsKdatTestDoes) {
    fixture::Entry corrupt("b\\corrupt.bin", kSmall, true);
    corrupt.payload = flipped(fixture::compressZlib(kSmall), 200);
    const std::string path = api::writeArchive(
        folder, {{"a\\fine.txt", "fine"}, corrupt, {"..\\evil.txt", "evil"}, {"c\\fine.bin", kSmall, true}});
    api::OpenArchive archive;
    ASSERT_EQ(archive.open(path), KDAT_OK);
    // The same report, in entry order, is expected whatever thread count is passed, 0 included.
    for (const int threads : {1, 0, 3}) {
        SCOPED_TRACE(threads);
        std::vector<std::string> problems;
        std::uint64_t found = 0;
        // Captures nothing, so it converts to the plain function pointer the C API takes;
        // `context` is the problems vector.
        const auto report = [](void* context, std::int32_t number, const char* name, const char* problem) {
            static_cast<std::vector<std::string>*>(context)->push_back(std::to_string(number) + " " + name + ": " +
                                                                       problem);
        };
        // The run itself succeeds though two entries fail: their count comes back in `found` and
        // each problem through the callback, without the path prefix.
        ASSERT_EQ(kdat_test(archive.get(), threads, report, &problems, &found, nullptr), KDAT_OK);
        EXPECT_EQ(found, 2u);
        EXPECT_EQ(problems,
                  (std::vector<std::string>{"2 b\\corrupt.bin: compressed data is corrupt", "3 ..\\evil.txt: unsafe name"}));
    }
    kdat_error error{};
    // Checked alone, the same entry fails with the NAME code and the full line, path and number
    // included.
    EXPECT_EQ(kdat_test_entry(archive.get(), 2, &error), KDAT_ERROR_NAME);
    EXPECT_EQ(std::string(error.text), path + ": #3 ..\\evil.txt: unsafe name");
}

// Threads share one open archive: each reads every entry, whole and
// streamed, and finds them by name, at once.
TEST_F(ApiRead, SeveralThreadsReadOneArchiveAtOnce) {
    std::vector<fixture::Entry> entries;
    std::vector<std::string> contents;
    // Sizes run from 1000 to 59823 bytes (1000 + 997 × 59); every third entry from #0 is stored,
    // the rest compressed; the 128 KiB buffer below holds the largest.
    for (int i = 0; i < 60; ++i) {
        contents.push_back(fixture::noise(1000 + 997 * static_cast<std::size_t>(i), static_cast<unsigned>(i)));
        entries.emplace_back("dir\\file" + std::to_string(i) + ".bin", contents.back(), i % 3 != 0);
    }
    const std::string path = api::writeArchive(folder, entries);
    api::OpenArchive archive;
    ASSERT_EQ(archive.open(path), KDAT_OK);
    std::atomic<int> mismatches{0};
    // 7 shares no factor with 60, so n from 0 to 59 visits each index once; the seed shifts the
    // start, e.g. seed 1 begins at 13, then 20.
    const auto readAll = [&](int seed) {
        std::vector<char> buffer(1 << 17);
        for (int n = 0; n < 60; ++n) {
            const int i = (n * 7 + seed * 13) % 60;
            std::int32_t index = -1;
            // Upper case and '/' while the archive stores dir\fileN.bin: the lookup must match
            // across case and separator and give back index i.
            const std::string name = "DIR/file" + std::to_string(i) + ".BIN";
            if (kdat_find(archive.get(), name.c_str(), &index, nullptr) != KDAT_OK || index != i) ++mismatches;
            std::size_t length = 0;
            if (kdat_read(archive.get(), i, buffer.data(), buffer.size(), &length, nullptr) != KDAT_OK ||
                std::string(buffer.data(), length) != contents[static_cast<std::size_t>(i)])
                ++mismatches;
            const api::Streamed streamed = api::streamEntry(archive.get(), i, 3000);
            if (streamed.status != KDAT_OK || streamed.bytes != contents[static_cast<std::size_t>(i)]) ++mismatches;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(readAll, t);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
