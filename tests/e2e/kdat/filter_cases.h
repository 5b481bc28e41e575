// The -i and -x cases that extract and list share: the same archive, the
// same patterns, the same entries chosen and the same patterns told to have
// matched nothing.
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/kdat/kdat_fixture.h"

namespace kdat_e2e {

struct FilterCase {
    std::vector<std::string> options;
    std::vector<int> chosen;           // entry numbers, from 1
    std::vector<std::string> unmatched;  // -i patterns told to have matched no entry, in order
};

inline std::vector<Entry> filterEntries() {
    return {Entry("data\\Maps\\one.map", "1"), Entry("data\\sound\\a.wav", "2", true), Entry("data\\x.txt", "3"),
            Entry("readme.TXT", "4"), Entry("data\\maps\\deep\\two.map", "5", true)};
}

inline const std::vector<FilterCase> kFilterCases = {
    {{}, {1, 2, 3, 4, 5}, {}},
    {{"-i", "*.txt"}, {3, 4}, {}},    // with no separator, in any folder; case is ignored
    {{"-i", "/*.txt"}, {4}, {}},      // a separator first: at the top only
    {{"-i", "maps"}, {1, 5}, {}},     // a folder by its name, with all inside it
    {{"-i", "data/*.txt"}, {3}, {}},  // '/' is '\'
    {{"--include", "DATA\\MAPS\\*"}, {1}, {}},
    {{"-i", "data\\**\\*.map"}, {1, 5}, {}},  // '**' crosses folders
    {{"-i", "**/*.txt"}, {3, 4}, {}},         // ... and stands for none too
    {{"-i", "data/?.txt"}, {3}, {}},
    {{"-i", "data?x.txt"}, {}, {"data?x.txt"}},  // '?' is no separator
    {{"-i", "data/*.map"}, {}, {"data/*.map"}},  // '*' stays within one folder
    {{"-i", "[r]EADME.*"}, {4}, {}},
    {{"-i", "/*.txt", "-i", "data/sound/*"}, {2, 4}, {}},
    {{"-x", "**/*.WAV"}, {1, 3, 4, 5}, {}},
    {{"--exclude", "/*"}, {1, 2, 3, 5}, {}},
    {{"--exclude", "*"}, {}, {}},
    {{"-x", "nothing.*"}, {1, 2, 3, 4, 5}, {}},  // an -x that matches nothing is no error
    {{"-i", "data/**/*", "-x", "**/*.map"}, {2, 3}, {}},
    // The -i pattern matched an entry; that -x left it out is no error.
    {{"-i", "/*.txt", "-x", "README.txt"}, {}, {}},
    // The others are still done; a pattern given twice is told once.
    {{"-i", "/*.wav", "--include", "/*.TXT", "-i", "x/**", "-i", "/*.wav"}, {4}, {"/*.wav", "x/**"}},
};

// The options of `filter` as one label.
inline std::string labelOf(const FilterCase& filter) {
    std::string label;
    for (const std::string& option : filter.options) label += option + " ";
    return label;
}

// What standard error holds for the patterns of `filter` that matched nothing in `archive`.
inline std::string unmatchedLines(const FilterCase& filter, const std::string& archive) {
    std::string lines;
    for (const std::string& pattern : filter.unmatched) lines += "kdat: " + archive + ": no entry matches " + pattern + "\n";
    return lines;
}

}  // namespace kdat_e2e
