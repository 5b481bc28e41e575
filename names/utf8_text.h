// Names as JSON holds them: JSON text is UTF-8, and an entry's name is bytes
// in whatever code page the archive's maker used.
#pragma once

#include <string>
#include <string_view>

// True when `bytes` is well-formed UTF-8: no overlong forms, no surrogates,
// nothing past U+10FFFF.
bool isValidUtf8(std::string_view bytes);

// `bytes` with each byte that begins no well-formed sequence replaced by U+FFFD.
std::string withInvalidUtf8Replaced(std::string_view bytes);

// The bytes in lower-case hexadecimal, two digits each.
std::string hexadecimalBytes(std::string_view bytes);
