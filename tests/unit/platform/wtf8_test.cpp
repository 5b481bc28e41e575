#include "platform/wtf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::utf16ToWtf8;
using platform::wtf8ToUtf16;

constexpr char16_t kReplacement = 0xfffd;

struct Spelling {
    const char* what;
    std::u16string units;
    std::string bytes;
};

// Each name's units and the bytes they make, both ways.
const Spelling kSpellings[] = {
    {"nothing", u"", ""},
    {"ASCII, a NUL and DEL among it", {u'a', u'\\', 0, u'Z', 0x7f}, std::string("a\\\0Z\x7f", 5)},
    {"two bytes, first and last", {0x80, 0xe9, 0x7ff}, "\xC2\x80\xC3\xA9\xDF\xBF"},
    {"three bytes, first and last", {0x800, 0x30c6, 0xffff}, "\xE0\xA0\x80\xE3\x83\x86\xEF\xBF\xBF"},
    {"U+FFFD itself", {kReplacement}, "\xEF\xBF\xBD"},
    {"three bytes around the surrogates", {0xd7ff, 0xe000}, "\xED\x9F\xBF\xEE\x80\x80"},
    {"a pair is four bytes", {0xd83d, 0xde00}, "\xF0\x9F\x98\x80"},
    {"the first and last pairs", {0xd800, 0xdc00, 0xdbff, 0xdfff}, "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
    {"a lone high surrogate", {u'a', 0xd800, u'b'}, "a\xED\xA0\x80" "b"},
    {"a high surrogate at the end", {u'a', 0xdbff}, "a\xED\xAF\xBF"},
    {"a lone low surrogate", {0xdc00, u'b'}, "\xED\xB0\x80" "b"},
    {"a low before a high pairs with nothing", {0xdfff, 0xd800}, "\xED\xBF\xBF\xED\xA0\x80"},
    {"two highs, the second paired", {0xd83d, 0xd83d, 0xde00}, "\xED\xA0\xBD\xF0\x9F\x98\x80"},
};

TEST(Wtf8, SpellsUnitsAsBytesAndBack) {
    for (const Spelling& spelling : kSpellings) {
        EXPECT_EQ(utf16ToWtf8(spelling.units), spelling.bytes) << spelling.what;
        EXPECT_EQ(wtf8ToUtf16(spelling.bytes), spelling.units) << spelling.what;
    }
}

struct Reading {
    const char* what;
    std::string bytes;
    std::u16string units;
};

// Bytes the encoder never writes: each byte that starts no sequence it
// makes stands for one U+FFFD, and reading goes on at the next byte.
const Reading kOtherBytes[] = {
    {"a stray continuation byte", "a\x80" "b", {u'a', kReplacement, u'b'}},
    {"bytes that start nothing", "\xC0\xC1\xF5\xFF", std::u16string(4, kReplacement)},
    {"an overlong two-byte form", "\xC0\xAF", std::u16string(2, kReplacement)},
    {"an overlong three-byte form", "\xE0\x80\xAF", std::u16string(3, kReplacement)},
    {"an overlong four-byte form", "\xF0\x8F\xBF\xBF", std::u16string(4, kReplacement)},
    {"past U+10FFFF", "\xF4\x90\x80\x80", std::u16string(4, kReplacement)},
    {"cut off at the end", "caf\xC3", {u'c', u'a', u'f', kReplacement}},
    {"three bytes cut off at the end", "\xE3\x83", std::u16string(2, kReplacement)},
    {"cut off by a plain byte", "\xF0\x9F\x98" "x", {kReplacement, kReplacement, kReplacement, u'x'}},
    // Surrogates written one by one come back as the units they spell,
    // even when those two units pair up.
    {"a pair written as two surrogates", "\xED\xA0\xBD\xED\xB8\x80", {0xd83d, 0xde00}},
};

TEST(Wtf8, ReplacesEachByteThatStartsNoSequence) {
    for (const Reading& reading : kOtherBytes)
        EXPECT_EQ(wtf8ToUtf16(reading.bytes), reading.units) << reading.what;
}

}  // namespace
