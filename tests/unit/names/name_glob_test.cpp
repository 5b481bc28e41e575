/*
 * Checks globMatches and sameEntryName against tables of pattern, name and expected answer. The
 * tables pin down the rules: a pattern must match the whole name, and only ASCII letters fold
 * case. Slash and backslash stand for each other in both pattern and name. '*', '?' and sets never
 * match a separator, while '**' alone in a component spans any number of whole folders. The last
 * glob test times patterns that would blow up a matcher that retries on failure.
 */
#include <gtest/gtest.h>

#include "names/name_glob.h"

#include <string>
#include <vector>

namespace {

// One row: the expected answer of globMatches for this pattern and name.
struct GlobCase {
    std::string pattern;
    std::string name;
    bool matches;
};

// EXPECT rather than ASSERT, so every row runs and each failure names its own pattern and name.
void expectGlobs(const std::vector<GlobCase>& cases) {
    for (const GlobCase& c : cases) {
        EXPECT_EQ(globMatches(c.pattern, c.name), c.matches) << "pattern \"" << c.pattern << "\", name \"" << c.name
                                                             << '"';
    }
}

// A separator in the pattern matches only a separator in the name: "a/b" fails against both "ab"
// and "a.b". An empty pattern matches only the empty name.
TEST(GlobMatches, OrdinaryCharactersMatchTheWholeNameInEitherCaseAndSeparator) {
    expectGlobs({
        {"readme.txt", "readme.txt", true},
        {"README.TXT", "readme.txt", true},
        {"data\\Readme.txt", "DATA/readme.TXT", true},
        {"data/readme.txt", "data\\readme.txt", true},
        {"readme", "readme.txt", false},
        {"me.txt", "readme.txt", false},
        {"a/b", "ab", false},
        {"a/b", "a.b", false},
        {"", "", true},
        {"", "a", false},
        {"a", "", false},
        // Only ASCII letters fold: neither the bytes beside A..Z nor Latin-1 letters.
        {"@[", "`{", false},
        {"\xC9t\xE9", "\xC9t\xE9", true},
        {"\xC9", "\xE9", false},
    });
}

TEST(GlobMatches, StarMatchesAnyRunWithinOneComponent) {
    expectGlobs({
        {"*.txt", "readme.txt", true},
        {"*.txt", ".txt", true},
        {"*.TXT", "Readme.txt", true},
        {"*.txt", "docs\\readme.txt", false},
        {"*.txt", "readme.txt.bak", false},
        {"*", "", true},
        {"*", "a\\b", false},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "abc", true},
        {"a*b*c", "a/b/c", false},
        {"a*b", "a\\xb", false},
        {"*\\*", "a/b", true},
        {"*/*", "a/b/c", false},
        {"*/", "a/", true},
        {"*a*a", "aaa", true},
        {"*a*a", "ab", false},
    });
}

// '?' takes exactly one byte, a byte above 0x7F included, but never a separator and never nothing.
TEST(GlobMatches, QuestionMarkMatchesOneByteButNoSeparator) {
    expectGlobs({
        {"?.bin", "a.bin", true},
        {"?.bin", ".bin", false},
        {"?.bin", "ab.bin", false},
        {"a?b", "a/b", false},
        {"a?b", "a\\b", false},
        {"???", "ab", false},
        {"?", "\xE9", true},
    });
}

// Ranges fold case in both directions, '*' and '?' are plain members inside brackets, and '!' and
// '^' both negate. A negated set still needs one byte that is not a separator, so it fails on "/",
// "\\" and the empty name.
TEST(GlobMatches, SetsMatchOneNonSeparatorByteInEitherCase) {
    expectGlobs({
        {"[abc].x", "b.x", true},
        {"[abc].x", "d.x", false},
        {"[a-c]", "B", true},
        {"[A-C]", "b", true},
        {"[a-c]", "d", false},
        {"[0-9a-f][0-9a-f]", "7E", true},
        {"[*?]", "*", true},
        {"[*?]", "x", false},
        {"[\xE0-\xEF]", "\xE9", true},
        {"[\xE0-\xEF]", "\xC9", false},
        {"[!a-c]", "d", true},
        {"[!a-c]", "B", false},
        {"[^a-c]", "b", false},
        {"[^a-c]", "z", true},
        {"[!a]", "/", false},
        {"[!a]", "\\", false},
        {"[!a]", "", false},
    });
}

// A ']' right after the opening '[' or "[!" is a member, and '-' at either end is literal. In
// "[a/b]" the ']' lies in the next component, so the whole pattern is plain text. It then matches
// "[a/b]" with either separator, but never "a".
TEST(GlobMatches, SetEdgesFollowTheShellConventions) {
    expectGlobs({
        {"[]]", "]", true},
        {"[]a]", "a", true},
        {"[!]]", "]", false},
        {"[!]]", "x", true},
        {"[a-]", "-", true},
        {"[-a]", "-", true},
        {"[-a]", "b", false},
        // A '[' that no ']' closes in its own component is an ordinary character.
        {"[x", "[x", true},
        {"[x", "x", false},
        {"[]", "[]", true},
        {"[!]", "[!]", true},
        {"a[", "A[", true},
        {"[a/b]", "[a/b]", true},
        {"[a/b]", "a", false},
        {"[a\\b]", "[a/b]", true},
    });
}

TEST(GlobMatches, DoubleStarComponentMatchesAnyNumberOfWholeFolders) {
    expectGlobs({
        {"a\\**\\x", "a\\x", true},
        {"a\\**\\x", "a\\b\\x", true},
        {"a\\**\\x", "a/b/c/x", true},
        {"A/**/X", "a\\b\\x", true},
        {"a/**/x", "a/bx", false},
        {"a/**/x", "ab/x", false},
        {"a/**/x", "a/b/c/y", false},
        {"a/**/x", "a/b/c/x/y", false},
        {"**\\x", "x", true},
        {"**\\x", "d\\x", true},
        {"**\\x", "d\\e\\x", true},
        {"**\\x", "dx", false},
        {"**/*.txt", "b.txt", true},
        {"**/*.txt", "a/b/c.txt", true},
        {"**/*.txt", "a/b/c.bin", false},
        {"a/**/b/**/c", "a/b/c", true},
        {"a/**/b/**/c", "a/x/b/y/z/c", true},
        {"a/**/b/**/c", "a/x/c", false},
        {"data/**/[ab]?.bin", "DATA\\x\\A1.BIN", true},
    });
}

TEST(GlobMatches, TrailingDoubleStarMatchesEverythingInsideTheFolderButNotTheFolder) {
    expectGlobs({
        {"a\\**", "a\\b", true},
        {"a\\**", "a\\b\\c", true},
        {"a/**", "a", false},
        {"a/**", "ab", false},
        {"a/**", "b/a/c", false},
        {"**", "a\\b\\c", true},
        {"**", "readme.txt", true},
    });
}

// Sharing a component with other characters, '**' is a single star and stops at the separator.
TEST(GlobMatches, DoubleStarInsideAComponentActsAsOneStar) {
    expectGlobs({
        {"a**b", "axyb", true},
        {"a**b", "a/b", false},
        {"**a", "xa", true},
        {"**a", "x/a", false},
        {"a/**b", "a/xb", true},
        {"a/**b", "a/x/b", false},
        {"a/b**", "a/b/c", false},
    });
}

TEST(GlobMatches, HostilePatternsAreDecidedWithoutBacktracking) {
    std::string manyStars;
    for (int i = 0; i < 40; ++i) manyStars += "*a";
    std::string manyFolders;
    for (int i = 0; i < 40; ++i) manyFolders += "**/";
    std::string deepName;
    for (int i = 0; i < 64; ++i) deepName += "a/";
    const std::string as(128, 'a');

    // Each of these takes an exponential number of tries for a matcher that
    // retries every star's length when the rest fails.
    expectGlobs({
        {manyStars, as, true},
        {manyStars, std::string(127, 'a') + "b", false},
        {manyStars + "b", as, false},
        {manyFolders + "x", deepName.substr(0, 126) + "x", true},
        {manyFolders + "x", deepName.substr(0, 126) + "y", false},
        {std::string(10000, '*') + "b", as, false},
    });
}

// Compares two names literally, with no glob meaning. Slash equals backslash, ASCII letters match
// in either case, and names of different lengths never match.
TEST(SameEntryName, ComparesSeparatorsAndAsciiCaseAsEqual) {
    const struct {
        const char* left;
        const char* right;
        bool same;
    } cases[] = {
        {"Data\\Readme.TXT", "data/readme.txt", true},
        {"a/b", "a\\b", true},
        {"", "", true},
        {"ab", "a", false},
        {"a", "a ", false},
        {"a\\b", "a.b", false},
        {"\xC9", "\xE9", false},
        // Pattern characters are literal here.
        {"a*", "A*", true},
        {"a*", "ab", false},
        {"[a]", "a", false},
        {"?", "x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(sameEntryName(c.left, c.right), c.same) << c.left << " / " << c.right;
}

}  // namespace
