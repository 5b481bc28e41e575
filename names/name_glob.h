// Choosing entries by name: shell-style patterns matched against whole entry
// names, and plain names compared as the extracted files would collide.
// Both take '\' and '/' as the same separator and ignore ASCII case, as
// Windows does when it opens the files.
#pragma once

#include <bitset>
#include <string>
#include <string_view>
#include <vector>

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

// A pattern read once and matched against many names, as globMatches
// matches it: reading it again for each entry of a large archive would cost
// more than matching it.
class WholeNameGlob {
public:
    explicit WholeNameGlob(std::string_view pattern);
    bool matches(std::string_view name) const;

    // A part of the pattern, which consumes a part of the name.
    struct Step {
        enum class Kind {
            oneByte,     // one byte of `bytes`
            runOfBytes,  // any run of bytes of `bytes`, the empty run included
            folders,     // any number of whole folders, none included, each with its separator
        };
        Kind kind;
        std::bitset<256> bytes;
    };

private:
    std::vector<Step> steps_;
};

// True when the two names are the same, compared as globMatches compares
// ordinary characters.
bool sameEntryName(std::string_view left, std::string_view right);

// The name in a form that is equal for two names exactly when sameEntryName
// takes them for the same: a key to find names by.
std::string entryNameKey(std::string_view name);
