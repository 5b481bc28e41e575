/*
 * Checks decodeTerminalKey, which turns raw terminal bytes into key codes. Arrow, navigation and
 * function key sequences become a two-code form: 224 or 0, then a second code. Plain bytes pass
 * through as themselves. Alt-prefixed or unknown sequences give no code but still take their
 * bytes. The last argument says whether more bytes may still arrive: when true, an unfinished
 * sequence takes nothing (consumed 0) so the caller can wait; when false, it is settled at once.
 * decodeAll drives the decoder over a whole buffer.
 */
#include "kdat-extract/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Decodes every key of `bytes` as if nothing more would arrive.
std::vector<int> decodeAll(const std::string& bytes) {
    // Codes of every key are appended in order, so keys typed ahead come out as one flat list.
    std::vector<int> codes;
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Each call sees only the bytes not yet taken.
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
        const DecodedKey key = decodeTerminalKey(data, bytes.size() - at, false);
        // A call that took no bytes would leave at unchanged and loop forever, so decoding stops
        // there instead.
        if (key.consumed == 0) break;
        // A key may carry no code (Alt with a letter), one code, or two, and copying codeCount of
        // them covers all three.
        codes.insert(codes.end(), key.codes, key.codes + key.codeCount);
        // Advances by bytes taken, not by codes given: "\x1b[A" takes 3 bytes for 2 codes, "\x1bx"
        // takes 2 for none.
        at += key.consumed;
    }
    return codes;
}

// The leading 224 or 0 is what tells a sequence from a plain byte. Down gives {224, 80} while a
// typed 'P' gives just 80, and Up gives {224, 72} while 'H' gives 72. So in "keys typed ahead" the
// 80 with no prefix before it is the letter.
TEST(TerminalKeys, SequencesBecomeTheTwoCodeForm) {
    const struct {
        const char* name;
        std::string bytes;
        std::vector<int> codes;
    } cases[] = {
        {"Up", "\x1b[A", {224, 72}},
        {"Down", "\x1b[B", {224, 80}},
        {"Right", "\x1b[C", {224, 77}},
        {"Left", "\x1b[D", {224, 75}},
        {"Up, application cursor", "\x1bOA", {224, 72}},
        {"Down, application cursor", "\x1bOB", {224, 80}},
        {"Home", "\x1b[H", {224, 71}},
        {"Home, application", "\x1bOH", {224, 71}},
        {"Home, VT220", "\x1b[1~", {224, 71}},
        {"Home, rxvt", "\x1b[7~", {224, 71}},
        {"End", "\x1b[F", {224, 79}},
        {"End, VT220", "\x1b[4~", {224, 79}},
        {"End, rxvt", "\x1b[8~", {224, 79}},
        {"Insert", "\x1b[2~", {224, 82}},
        {"Delete", "\x1b[3~", {224, 83}},
        {"Page Up", "\x1b[5~", {224, 73}},
        {"Page Down", "\x1b[6~", {224, 81}},
        {"F1", "\x1bOP", {0, 59}},
        {"F4", "\x1bOS", {0, 62}},
        {"F1, VT220", "\x1b[11~", {0, 59}},
        {"F5", "\x1b[15~", {0, 63}},
        {"F6", "\x1b[17~", {0, 64}},
        {"F10", "\x1b[21~", {0, 68}},
        {"F1, Linux console", "\x1b[[A", {0, 59}},
        {"F5, Linux console", "\x1b[[E", {0, 63}},
        {"Ctrl+Up ignores its modifier", "\x1b[1;5A", {224, 72}},
        {"Shift+F5 ignores its modifier", "\x1b[15;2~", {0, 63}},
        {"keypad Enter", "\x1bOM", {13}},
        {"Enter", "\r", {13}},
        {"Space", " ", {32}},
        {"capital H", "H", {72}},
        {"Ctrl+C", "\x03", {3}},
        {"a byte above 127", "\xe9", {0xe9}},
        {"Escape alone", "\x1b", {27}},
        {"Alt with a letter is no key", "\x1bx", {}},
        {"Alt with Enter is no key", "\x1b\r", {}},
        {"Alt with Space, then a Space", "\x1b  ", {32}},
        {"Alt with '[' or 'O', nothing after it", "\x1b[", {}},
        {"Alt with 'O', nothing after it", "\x1bO", {}},
        {"Escape twice is one Escape", "\x1b\x1b", {27}},
        {"Alt with Up is Up", "\x1b\x1b[A", {224, 72}},
        {"a sequence broken off by a key leaves the key", "\x1b[1\x03", {3}},
        {"a sequence broken off by Escape", "\x1b[\x1b", {27}},
        {"an unknown sequence is no key", "\x1b[99~", {}},
        {"an unknown final letter is no key", "\x1b[E", {}},
        {"keys typed ahead", "\x1b[BP\x1b[A", {224, 80, 'P', 224, 72}},
    };
    // Every case is decoded as if no more input would come; a failure is labelled with the case's
    // name.
    for (const auto& c : cases) EXPECT_EQ(decodeAll(c.bytes), c.codes) << c.name;
}

TEST(TerminalKeys, AnIncompleteSequenceWaitsForMoreWhileMoreMayFollow) {
    // Each prefix could still grow into a longer sequence.
    for (const std::string prefix : {"\x1b", "\x1b[", "\x1bO", "\x1b[1", "\x1b[15;", "\x1b[["}) {
        const auto* data = reinterpret_cast<const unsigned char*>(prefix.data());
        // With more possibly to come, nothing is taken. The message prints the prefix without its
        // ESC, which would not show.
        EXPECT_EQ(decodeTerminalKey(data, prefix.size(), true).consumed, 0u) << prefix.substr(1);
        // Nothing more came: a lone ESC was a press of Escape, anything
        // longer a key pressed with Alt, and all of it is taken.
        const DecodedKey key = decodeTerminalKey(data, prefix.size(), false);
        // With nothing more to come, the whole prefix is taken in one call.
        EXPECT_EQ(key.consumed, prefix.size()) << prefix.substr(1);
        // Only the lone ESC becomes a code, 27; longer prefixes give none.
        if (prefix.size() == 1) {
            ASSERT_EQ(key.codeCount, 1);
            EXPECT_EQ(key.codes[0], 27);
        } else {
            EXPECT_EQ(key.codeCount, 0) << prefix.substr(1);
        }
    }
}

TEST(TerminalKeys, AltWithAKeyWaitsForNothingMore) {
    // ESC and a byte that starts no sequence: decided at once, all taken.
    const std::string bytes = "\x1bx";
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // Even though more may follow, 'x' starts no sequence, so the pair is settled without waiting.
    const DecodedKey key = decodeTerminalKey(data, bytes.size(), true);
    EXPECT_EQ(key.consumed, 2u);
    EXPECT_EQ(key.codeCount, 0);
}

TEST(TerminalKeys, AnOverlongSequenceIsDroppedNotWaitedFor) {
    // ESC '[' and 40 digits: a sequence this long is given up rather than waited on, though more
    // may follow.
    const std::string bytes = "\x1b[" + std::string(40, '1');
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const DecodedKey key = decodeTerminalKey(data, bytes.size(), true);
    // Only that some bytes are taken is required; how many is not pinned here.
    EXPECT_GT(key.consumed, 0u);
    EXPECT_EQ(key.codeCount, 0);
}

}  // namespace
