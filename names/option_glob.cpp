#include "names/option_glob.h"

#include <algorithm>

namespace {

bool isPathSeparator(char c) { return c == '/' || c == '\\'; }

bool hasSeparator(std::string_view text) { return text.find_first_of("/\\") != std::string_view::npos; }

// The pattern as matched against whole names: a separator first only says
// that the pattern starts at the top, which a whole name does anyway.
std::string_view fromTheTop(std::string_view pattern) {
    return !pattern.empty() && isPathSeparator(pattern.front()) ? pattern.substr(1) : pattern;
}

}  // namespace

OptionGlob::OptionGlob(std::string_view pattern) : glob_(fromTheTop(pattern)), inAnyFolder_(!hasSeparator(pattern)) {}

// The last component is tried first: most names that match do so there, and
// a name with no folder needs no other try.
bool OptionGlob::matches(std::string_view name) const {
    if (!inAnyFolder_) return glob_.matches(name);
    const std::size_t lastSeparator = name.find_last_of("/\\");
    if (lastSeparator == std::string_view::npos) return glob_.matches(name);
    if (glob_.matches(name.substr(lastSeparator + 1))) return true;
    for (std::size_t begin = 0; begin <= lastSeparator;) {
        const std::size_t end = name.find_first_of("/\\", begin);
        if (glob_.matches(name.substr(begin, end - begin))) return true;
        begin = end + 1;
    }
    return false;
}

std::vector<OptionGlob> optionGlobs(const std::vector<std::string>& patterns) {
    return {patterns.begin(), patterns.end()};
}

bool anyOptionGlobMatches(const std::vector<OptionGlob>& globs, std::string_view name) {
    return std::any_of(globs.begin(), globs.end(), [&](const OptionGlob& glob) { return glob.matches(name); });
}
