// What a command-line program needs to know of its standard streams.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/name_form.h"

namespace platform {

// True when `stream` leads to a terminal (a console on Windows).
bool isTerminal(std::FILE* stream);

// Makes `stream` pass bytes as they are: Windows would otherwise turn each
// "\n" into "\r\n" on the way out.
void useBinaryMode(std::FILE* stream);

// Writes `text`, which is in `form` (the host's code page, or UTF-8), to
// `stream`. A Windows console is given the text in UTF-16, so that it shows
// the characters meant whatever code page it is set to, and is left as it
// was; a pipe, a file or a terminal elsewhere gets the bytes as they are.
// `text` must hold whole characters. False when it could not be written.
bool writeText(std::FILE* stream, std::string_view text, NameForm form);

// True when writeText would write the bytes as they are: a caller may then
// format straight into the stream.
bool takesBytesAsGiven(std::FILE* stream);

// `path`, spelled as pathSpelling() says, in the text of a line in `form`:
// on Windows a path carried as WTF-8 shown in the ANSI code page has '?' for
// each character the code page cannot spell. As it is on POSIX, where a
// path is the bytes it names.
std::string pathAsText(std::string_view path, NameForm form);

}  // namespace platform
