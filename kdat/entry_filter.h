// kdat's -i and -x: which entries of one archive a command takes, and which
// -i patterns found no entry there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kdat/invocation.h"
#include "kdat/report.h"
#include "names/option_glob.h"

class EntryFilter {
public:
    explicit EntryFilter(const Invocation& invocation);

    // False when no pattern was given: every entry is taken.
    bool active() const { return !includes_.empty() || !excludes_.empty(); }

    // Whether the entry named `name` is taken: it matches an -i pattern, or
    // none was given, and no -x pattern, each read as an OptionGlob. Every
    // -i pattern is tried, so that each one that matches is remembered, even
    // for a name -x then leaves out.
    bool takes(std::string_view name);

    // One line for each -i pattern that matched no name judged: the whole
    // archive has been judged by then, so the pattern chose nothing in it.
    void reportUnmatched(std::string_view archive, Reporter& reporter) const;

private:
    const std::vector<std::string>& includes_;
    const std::vector<std::string>& excludes_;
    std::vector<OptionGlob> includeGlobs_;
    std::vector<OptionGlob> excludeGlobs_;
    std::vector<bool> includeMatched_;
};
