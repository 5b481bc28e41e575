// The outcomes of inflating one entry, whichever inflater the build chose.
#include "reading/whole_inflate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/zlib_streams.h"

namespace {

// The bytes stay empty unless the outcome is inflated.
struct Inflation {
    InflateOutcome outcome;
    std::string bytes;
};

Inflation inflateInto(std::uint32_t capacity, const std::string& stream) {
    std::vector<unsigned char> buffer(capacity + 1, 0xEE);  // one more, so a zero capacity has a pointer
    // The nonzero start value means an inflated result that never set length would fail the
    // capacity check below for these capacities, instead of passing as an empty output.
    std::uint32_t length = 0xDEAD;
    const InflateOutcome outcome =
        inflateWhole(buffer.data(), capacity, reinterpret_cast<const unsigned char*>(stream.data()),
                     static_cast<std::uint32_t>(stream.size()), length);
    // After any other outcome, neither length nor the buffer is looked at, so nothing is checked
    // about what a failed inflate leaves behind.
    if (outcome != InflateOutcome::inflated) return {outcome, ""};
    EXPECT_LE(length, capacity);
    return {outcome, std::string(buffer.begin(), buffer.begin() + length)};
}

// Three hundred numbered lines give several kilobytes of repetitive text, so the stream is far
// shorter than its output and a capacity one byte short is a real test.
const std::string kSampleText = [] {
    std::string text;
    for (int line = 0; line < 300; ++line) text += "line " + std::to_string(line) + " of the map\n";
    return text;
}();
const std::string kStream = fixture::compressZlib(kSampleText);
const auto kSampleTextLength = static_cast<std::uint32_t>(kSampleText.size());

TEST(InflateWhole, InflatesTheWholeStreamIntoRoomEnoughForIt) {
    // Each case carries a name so that a failing expectation says which one; the empty-stream
    // cases show zero bytes of output succeed with and without room, and a window field of 0 in
    // the header is still accepted.
    const struct {
        const char* name;
        std::uint32_t capacity;
        std::string stream;
        std::string expected;
    } cases[] = {
        {"exact room", kSampleTextLength, kStream, kSampleText},
        {"room to spare", kSampleTextLength + 100, kStream, kSampleText},
        {"bytes after the stream", kSampleTextLength, kStream + "trailing bytes", kSampleText},
        {"empty stream, no room", 0, fixture::compressZlib(""), ""},
        {"empty stream, room", 8, fixture::compressZlib(""), ""},
        {"smallest window field", kSampleTextLength, fixture::withWindowField(kStream, 0), kSampleText},
    };
    for (const auto& c : cases) {
        const Inflation result = inflateInto(c.capacity, c.stream);
        EXPECT_EQ(result.outcome, InflateOutcome::inflated) << c.name;
        EXPECT_EQ(result.bytes, c.expected) << c.name;
    }
}

TEST(InflateWhole, RefusesWhatIsNotOneWholeStreamThatFits) {
    std::string badCheck = kStream;
    badCheck.back() = static_cast<char>(badCheck.back() ^ 1);
    // Every case expects badData, so running out of room is reported the same way as truncated,
    // damaged or unsupported input, including a window field of 8 and a stream that needs a preset
    // dictionary.
    const struct {
        const char* name;
        std::uint32_t capacity;
        std::string stream;
    } cases[] = {
        {"one byte too little room", kSampleTextLength - 1, kStream},
        // uncompress alone takes a one-byte stream with no room for success.
        {"one byte, no room", 0, fixture::compressZlib("x")},
        {"two bytes, no room", 0, fixture::compressZlib("xy")},
        {"cut before its check value", kSampleTextLength, kStream.substr(0, kStream.size() - 4)},
        {"cut in the middle", kSampleTextLength, kStream.substr(0, kStream.size() / 2)},
        {"no bytes at all", kSampleTextLength, ""},
        {"wrong check value", kSampleTextLength, badCheck},
        {"window field beyond 32 KiB", kSampleTextLength, fixture::withWindowField(kStream, 8)},
        {"preset dictionary", kSampleTextLength, fixture::compressWithDictionary(kSampleText, "line of the map")},
        {"not a stream", kSampleTextLength, "not a zlib stream at all"},
    };
    for (const auto& c : cases) EXPECT_EQ(inflateInto(c.capacity, c.stream).outcome, InflateOutcome::badData) << c.name;
}

}  // namespace
