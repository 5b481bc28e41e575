/*
 * Checks terminalSafe, which replaces each control byte, 0x00 to 0x1F and 0x7F, with one '?' and
 * keeps every other byte, so a line keeps its length. An escape sequence loses its ESC byte, and
 * the rest shows as plain text.
 */
#include "names/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TerminalSafe, ShowsControlBytesAsQuestionMarksAndKeepsEveryOtherByte) {
    // The literal is split after "\x07" so that 'b' is not read as part of the hex escape. The
    // std::string(pointer, length) rows keep their NUL bytes in the text.
    const struct {
        const char* name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain", "sounds\\door.wav", "sounds\\door.wav"},
        {"clear screen", "\x1b[2J\x1b[Hx.bin", "?[2J?[Hx.bin"},
        {"window title", "\x1b]0;owned\x07.txt", "?]0;owned?.txt"},
        {"colour", "\x1b[31mred", "?[31mred"},
        {"bell, return, line feed, tab", "a\x07" "b\rc\nd\te", "a?b?c?d?e"},
        {"delete", "rub\x7fout", "rub?out"},
        {"the first and last control bytes", std::string("\x01\x1f", 2), "??"},
        {"a NUL inside", std::string("a\0b", 3), "a?b"},
        {"code-page bytes stay", "caf\xe9 \x80\x9b\xff", "caf\xe9 \x80\x9b\xff"},
        {"blank and tilde stay", " ~", " ~"},
    };
    for (const auto& c : cases) EXPECT_EQ(terminalSafe(c.text), c.shown) << c.name;
}

}  // namespace
