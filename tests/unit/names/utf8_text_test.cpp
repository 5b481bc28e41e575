/*
 * Checks the UTF-8 helpers. isValidUtf8 accepts or refuses whole byte strings.
 * withInvalidUtf8Replaced swaps each byte it cannot use for the replacement sequence, and
 * hexadecimalBytes spells bytes as hex digits.
 */
#include "names/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(Utf8Text, TellsWellFormedFromIllFormed) {
    for (const std::string text : {"", "plain", "caf\xC3\xA9", "\xE3\x83\x86", "\xF0\x9F\x98\x80",
                                   "\xEF\xBF\xBF", "\xF4\x8F\xBF\xBF"})
        EXPECT_TRUE(isValidUtf8(text)) << text;
    for (const std::string text : {"\xE9", "caf\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
                                   "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\x80", "\xE3\x83"})
        EXPECT_FALSE(isValidUtf8(text)) << text;
}

TEST(Utf8Text, ReplacesEachBadByteAndKeepsTheRest) {
    EXPECT_EQ(withInvalidUtf8Replaced("caf\xE9!"), "caf" + kReplacement + "!");
    // Two bytes that fail give two replacements, one per byte and not one per run.
    EXPECT_EQ(withInvalidUtf8Replaced("\xC0\xAF"), kReplacement + kReplacement);
    EXPECT_EQ(withInvalidUtf8Replaced("ok \xC3\xA9"), "ok \xC3\xA9");
    EXPECT_TRUE(isValidUtf8(withInvalidUtf8Replaced("\xED\xA0\x80\xF4\x90")));
}

TEST(Utf8Text, HexadecimalIsLowerCaseTwoDigitsAByte) {
    // Five bytes give ten lowercase digits, and a zero byte gives "00".
    EXPECT_EQ(hexadecimalBytes(std::string("\x00\x0F\xE9 A", 5)), "000fe92041");
}

}  // namespace
