// zlib streams as an archive stores compressed entries, and the damaged or
// unusual ones the tests feed the inflater.
#pragma once

#include <string>

namespace fixture {

// The zlib stream of `content` at zlib's default level.
std::string compressZlib(const std::string& content);

// The zlib stream of `content` made with a preset dictionary, which an
// archive's entries never use.
std::string compressWithDictionary(const std::string& content, const std::string& dictionary);

// Sets the window-size field of the stream's two-byte header (0 to 15;
// above 7 is beyond zlib's 32 KiB) and makes its check bits fit again, so
// that only the field itself is unusual. `header` points at the stream's first byte.
void setWindowField(unsigned char* header, unsigned field);

// The same, on a copy of a stream held as text.
std::string withWindowField(std::string stream, unsigned field);

}  // namespace fixture
