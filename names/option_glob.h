// The globs of kdat's options (-i, -x, --store), read as tools that pick
// files from a tree read them: a glob with no separator stands for a name in
// any folder, and for a folder of that name with all that is inside it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "names/name_glob.h"

// Matches an entry's name, as globMatches reads the pattern, by one of three
// rules:
//   - no separator: the last component of the name, or any folder on its
//     path, so "*.bak" matches "a\b\x.bak" and ".git" "a\.git\config";
//   - a separator first: the whole name, with that separator dropped, so
//     "/*.png" matches "x.png" but not "a\x.png";
//   - a separator elsewhere: the whole name, so "a\*.png" matches "a\x.png".
// Time grows with pattern length times name length, as for globMatches.
class OptionGlob {
public:
    explicit OptionGlob(std::string_view pattern);
    bool matches(std::string_view name) const;

private:
    WholeNameGlob glob_;
    bool inAnyFolder_;
};

// Each of `patterns`, read once.
std::vector<OptionGlob> optionGlobs(const std::vector<std::string>& patterns);

// True when one of `globs` matches `name`.
bool anyOptionGlobMatches(const std::vector<OptionGlob>& globs, std::string_view name);
