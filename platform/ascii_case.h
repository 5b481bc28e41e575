// The case of ASCII letters alone. Names are bytes in a code page the
// program may not know, where guessing a case pair for any other byte could
// join two different files; 'A' to 'Z' are the same letters in all of them.
#pragma once

#include <string>
#include <string_view>

namespace platform {

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string asciiUpperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = asciiUpper(c);
    return upper;
}

}  // namespace platform
