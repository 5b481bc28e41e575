// Choosing entries by name: shell-style patterns matched against whole entry
// names, and plain names compared as the extracted files would collide.
// Both take '\' and '/' as the same separator and ignore ASCII case, as
// Windows does when it opens the files.
#pragma once

#include <string>
#include <string_view>

// True when `pattern` matches all of `name`. '*' matches any run of
// characters and '?' any one character, '[...]' one of a set ("[a-z]",
// "[!x]" or "[^x]" for its complement, "[]x]" with ']' as a member); none of
// them matches a separator, and a '[' with no ']' before the next separator
// is an ordinary character. "**" as a whole component matches any number of
// folders, none included: "a\**\x" matches "a\x" and "a\b\c\x", and a last
// "a\**" everything inside the folder a but not a itself. Stars anywhere
// else act as one '*'. Any other character matches itself. Time grows with
// pattern length times name length, whatever the pattern holds.
bool globMatches(std::string_view pattern, std::string_view name);

// True when the two names are the same, compared as globMatches compares
// ordinary characters.
bool sameEntryName(std::string_view left, std::string_view right);

// The name in a form that is equal for two names exactly when sameEntryName
// takes them for the same: a key to find names by.
std::string entryNameKey(std::string_view name);
