// kdat's lines as they are written. A console is given them in UTF-16 (see
// platform::writeText), so each line's text must be in one known encoding:
// JSON's is UTF-8, every other line's the one the entries' names are shown
// in, chosen once for the run.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/name_form.h"

// The form of every line but JSON's: the host's code page, or UTF-8 when
// --name-encoding converts the names. Set before the first line.
void writeLinesIn(platform::NameForm form);
platform::NameForm lineForm();

// Formatted text, in lineForm(), on `stream`.
[[gnu::format(printf, 2, 3)]] void printText(std::FILE* stream, const char* format, ...);

// Formatted JSON text, which is UTF-8, on `stream`.
[[gnu::format(printf, 2, 3)]] void printJson(std::FILE* stream, const char* format, ...);

// A path of the host's in the text of a line: in lineForm().
std::string pathInLine(std::string_view path);

// The same, with control characters as '?', for a line no Reporter masks.
std::string shownPath(std::string_view path);
