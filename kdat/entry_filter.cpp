/*
 * Decides for each entry name whether a command takes it, using -i and -x patterns turned into
 * globs once. It records which -i patterns matched, so that reportUnmatched can tell the rest
 * after the archive has been judged. Every name must pass through takes before that call, since
 * the match flags only ever get set.
 */
#include "kdat/entry_filter.h"

#include <algorithm>

EntryFilter::EntryFilter(const Invocation& invocation)
    : includes_(invocation.includes),
      excludes_(invocation.excludes),
      includeGlobs_(optionGlobs(includes_)),
      excludeGlobs_(optionGlobs(excludes_)),
      includeMatched_(includes_.size(), false) {}

bool EntryFilter::takes(std::string_view name) {
    bool included = includes_.empty();
    for (std::size_t i = 0; i < includeGlobs_.size(); ++i) {
        if (!includeGlobs_[i].matches(name)) continue;
        includeMatched_[i] = true;
        included = true;
    }
    return included && !anyOptionGlobMatches(excludeGlobs_, name);
}

// A pattern given twice is told once.
void EntryFilter::reportUnmatched(std::string_view archive, Reporter& reporter) const {
    for (auto pattern = includes_.begin(); pattern != includes_.end(); ++pattern) {
        const auto index = static_cast<std::size_t>(pattern - includes_.begin());
        // std::find over the earlier patterns skips a text seen before, so -i a -i a with no match
        // yields one line, not two.
        if (includeMatched_[index] || std::find(includes_.begin(), pattern, *pattern) != pattern) continue;
        reporter.archiveError(archive, "no entry matches " + *pattern, ExitStatus::problem);
    }
}
