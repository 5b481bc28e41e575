/*
 * Tests readNumber. It reads one answer from the stream held by a NumberInput and parses an
 * optional sign, then a decimal, octal (leading 0) or hexadecimal (0x) number. It clamps the value
 * to the 32-bit range and drops the rest of the line. It gives no value when the line holds no
 * number, and once the input has ended it sets ended and reads nothing more. Streams are temporary
 * files, so reads go through the same stdio calls as redirected input.
 */
#include "kdat-extract/number_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

// A stdio stream holding `text`, as standard input redirected from a file.
std::FILE* streamOf(const std::string& text) {
    std::FILE* stream = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), stream);
    // Writing leaves the position at the end; rewinding makes reads start at the first byte.
    std::rewind(stream);
    return stream;
}

// Reads whatever the reads left unconsumed, showing how far each read went.
std::string restOf(std::FILE* stream) {
    std::string rest;
    for (int character = std::getc(stream); character != EOF; character = std::getc(stream))
        rest.push_back(static_cast<char>(character));
    return rest;
}

// A named empty value for the brace lists, which would not take a bare nullopt as an element
// there.
constexpr std::optional<std::int32_t> kNone = std::nullopt;

// Only the first 15 characters of a number count, its sign and prefix included.
// "+0000000000001234" keeps "+00000000000012", octal 12 = 10. "1234567890123456" keeps
// 123456789012345, which clamps to INT_MAX.
TEST(NumberReader, ReadsOneAnswerPerLineAsTheNumberSyntaxSays) {
    const struct {
        const char* name;
        std::string typed;
        std::vector<std::optional<std::int32_t>> reads;  // one per prompt
        std::string rest;  // left in the stream after the reads
        bool ended;
    } cases[] = {
        {"decimal", "5\n", {5}, "", false},
        {"white space and empty lines first", " \n\t\n  12\n", {12}, "", false},
        {"plus sign", "+7\n", {7}, "", false},
        {"minus sign", "-1\n", {-1}, "", false},
        {"octal", "010\n", {8}, "", false},
        {"hexadecimal", "0x10\n", {16}, "", false},
        {"hexadecimal, capital X and digits", "0X1F\n", {31}, "", false},
        {"negative hexadecimal", "-0x10\n", {-16}, "", false},
        {"zero", "0\n", {0}, "", false},
        {"8 ends an octal number and goes with its line", "08\n9\n", {0, 9}, "", false},
        {"a second number on the line is dropped", "3 4\n5\n", {3, 5}, "", false},
        {"letters after a number are dropped", "12abc\n6\n", {12, 6}, "", false},
        {"letters are no number, and the next line answers", "abc\n2\n", {kNone, 2}, "", false},
        {"a sign without digits", "- 5\n3\n", {kNone, 3}, "", false},
        {"0x without a hexadecimal digit", "0xg\n3\n", {kNone, 3}, "", false},
        {"largest", "2147483647\n", {INT_MAX}, "", false},
        {"smallest", "-2147483648\n", {INT_MIN}, "", false},
        {"beyond 32 bits is clamped", "4294967297\n5\n", {INT_MAX, 5}, "", false},
        {"far below is clamped", "-99999999999\n", {INT_MIN}, "", false},
        {"the sixteenth digit is dropped", "1234567890123456\n7\n", {INT_MAX, 7}, "", false},
        {"the prefix counts in the 15", "0x0000000000001f\n", {1}, "", false},
        {"the sign counts in the 15", "+0000000000001234\n", {10}, "", false},  // octal 12
        {"only the answer's line is read", "1\n2\n3\n", {1}, "2\n3\n", false},
        {"a carriage return ends a line", "4x\r5\r", {4, 5}, "", false},
        {"a line feed after a carriage return is a blank line", "4\r\nabc\r\n5\r\n", {4, kNone, 5}, "\n", false},
        {"a number ended by the end of the input is taken", "7", {7, kNone}, "", true},
        {"a line without a number ended by the end of the input", "x", {kNone, kNone}, "", true},
        {"nothing but white space before the end", " \n", {kNone}, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* stream = streamOf(c.typed);
        NumberInput input{stream};
        std::vector<std::optional<std::int32_t>> reads;
        // Exactly as many reads as prompts, so the rest left in the stream is what such a run
        // would leave.
        for (std::size_t i = 0; i < c.reads.size(); ++i) reads.push_back(readNumber(input));
        EXPECT_EQ(reads, c.reads);
        // Set only by a read that met the end of the input, and not by a line that ended normally.
        EXPECT_EQ(input.ended, c.ended);
        EXPECT_EQ(restOf(stream), c.rest);
        std::fclose(stream);
    }
}

// On a terminal whose end-of-file key was pressed, more can still come
// later; the prompt must not wait for it.
TEST(NumberReader, AnEndedInputIsNeverReadAgain) {
    std::FILE* stream = streamOf("1");
    NumberInput input{stream};
    EXPECT_EQ(readNumber(input), 1);
    EXPECT_TRUE(input.ended);
    // Appends at the end, then moves back to just after the "1", so new data now sits where the
    // next read would start.
    std::fseek(stream, 0, SEEK_END);
    std::fputs("42\n", stream);  // what arrives after the end
    std::fseek(stream, 1, SEEK_SET);
    EXPECT_EQ(readNumber(input), kNone);
    EXPECT_EQ(readNumber(input), kNone);
    // The appended text is untouched: neither read after the end consumed any byte.
    EXPECT_EQ(restOf(stream), "42\n");
    std::fclose(stream);
}

}  // namespace
