/*
 * Tests measureZlibStream, which reports whether a zlib stream ends properly and how many bytes it
 * inflates to, through a helper that hands over a string's bytes and 32-bit length. The cases
 * cover whole streams of three sizes, trailing bytes after a stream, and streams that are cut
 * short, damaged or need a preset dictionary.
 */
#include "reading/stream_measure.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/zlib_streams.h"

namespace {

StreamMeasure measure(const std::string& stream) {
    return measureZlibStream(reinterpret_cast<const unsigned char*>(stream.data()),
                             static_cast<std::uint32_t>(stream.size()));
}

// Longer than the measuring window, so that the count spans several rounds.
const std::string kText(200000, 'k');

TEST(StreamMeasure, CountsAWholeStream) {
    // The empty string, one byte and kText check a stream with no output, one with a single byte,
    // and one that crosses the measuring window.
    for (const std::string& content : {std::string(), std::string("x"), kText}) {
        const StreamMeasure whole = measure(fixture::compressZlib(content));
        EXPECT_TRUE(whole.complete);
        EXPECT_EQ(whole.inflatedLength, content.size());
    }
}

TEST(StreamMeasure, ExtraBytesAfterTheStreamAreIgnored) {
    const StreamMeasure padded = measure(fixture::compressZlib(kText) + "trailing");
    EXPECT_TRUE(padded.complete);
    EXPECT_EQ(padded.inflatedLength, kText.size());
}

TEST(StreamMeasure, AStreamCutShortOrDamagedIsNotComplete) {
    const std::string stream = fixture::compressZlib(kText);
    std::string badCheck = stream;
    // Flipping the low bit of the last byte spoils the stream's trailing check value while leaving
    // the compressed data as it was.
    badCheck.back() = static_cast<char>(badCheck.back() ^ 1);
    for (const std::string& broken : {stream.substr(0, stream.size() / 2), stream.substr(0, stream.size() - 1),
                                      badCheck, std::string("not zlib"), std::string(),
                                      fixture::compressWithDictionary("text", "dictionary")}) {
        // The list has no names, so the size of the input is printed to show which one failed.
        EXPECT_FALSE(measure(broken).complete) << broken.size();
    }
}

}  // namespace
