/*
 * Checks OptionGlob, a glob given as a program option. With no separator the pattern is tried
 * against each component on its own. A leaf that matches selects that entry, and a folder that
 * matches selects everything under it. With a separator anywhere, the pattern must match the whole
 * name from the top, and a leading separator only anchors. anyOptionGlobMatches is true when any
 * glob in a list matches.
 */
#include <gtest/gtest.h>

#include "names/option_glob.h"

#include <string>
#include <vector>

namespace {

struct OptionGlobCase {
    std::string pattern;
    std::string name;
    bool matches;
};

// A fresh OptionGlob is built for each row, so no row depends on another.
void expectOptionGlobs(const std::vector<OptionGlobCase>& cases) {
    for (const OptionGlobCase& c : cases) {
        EXPECT_EQ(OptionGlob(c.pattern).matches(c.name), c.matches)
            << "pattern \"" << c.pattern << "\", name \"" << c.name << '"';
    }
}

// "*" matches "a\\b" because its leaf "b" matches on its own. "b*x" fails on "b\\x" because no
// single component holds both letters.
TEST(OptionGlob, WithoutSeparatorMatchesTheBaseNameInAnyFolder) {
    expectOptionGlobs({
        {"*.bak", "junk.bak", true},
        {"*.bak", "a\\b\\junk.bak", true},
        {"*.bak", "a/b/junk.bak", true},
        {"*.BAK", "a\\Junk.bak", true},
        {"keys.ini", "cfg\\keys.ini", true},
        {"keys.ini", "cfg\\keys.ini.old", false},
        {"keys.ini", "cfg\\old.keys.ini", false},
        {"?.map", "maps\\a.map", true},
        {"?.map", "maps\\ab.map", false},
        {"[a-c].txt", "x\\y\\B.txt", true},
        {"**", "a\\b", true},
        {"*", "a\\b", true},
        // A pattern reaches no further than one component.
        {"b*x", "b\\x", false},
        {"*.bak", "a.bak.txt", false},
    });
}

// Any matching folder selects the whole subtree, wherever it sits on the path; even "*.bak"
// catches the folder "old.bak". The component must match whole, so ".git" misses ".gitignore".
TEST(OptionGlob, WithoutSeparatorMatchesAFolderOnThePathAndAllInsideIt) {
    expectOptionGlobs({
        {".git", "mod\\.git\\config", true},
        {".git", ".git\\objects\\ab\\cd", true},
        {".GIT", "mod\\.git\\config", true},
        {".git", "mod\\git\\config", false},
        {".git", "mod\\.gitignore", false},
        {"scripts", "scripts\\a.lua", true},
        {"scripts", "data\\scripts\\ai\\b.lua", true},
        {"scripts", "data\\scripts.lua", false},
        {"script?", "data/scripts/a.lua", true},
        {"*.bak", "old.bak\\a.txt", true},
    });
}

TEST(OptionGlob, WithSeparatorMatchesTheWholeNameFromTheTop) {
    expectOptionGlobs({
        {"a/*.png", "a\\x.png", true},
        {"a\\*.png", "a/x.png", true},
        {"a/*.png", "b\\a\\x.png", false},
        {"a/*.png", "a\\b\\x.png", false},
        {"A/B", "a\\b", true},
        {"a/b", "a\\b\\c", false},
        {"a/b", "x\\a\\b", false},
        {"**/*.png", "x.png", true},
        {"**/*.png", "a\\b\\x.png", true},
        {"a/**", "a\\b\\c", true},
        {"a/**", "a", false},
        {"data/**/*.map", "data\\m.map", true},
        {"data/**/*.map", "mods\\data\\m.map", false},
        // A separator at the end matches no name, as a name never ends in one.
        {"scripts/", "scripts\\a.lua", false},
    });
}

// A leading slash or backslash only anchors, and what follows must match the whole name. Bare "/"
// leaves nothing to match, so it matches no name.
TEST(OptionGlob, LeadingSeparatorAnchorsAtTheTop) {
    expectOptionGlobs({
        {"/*.png", "x.png", true},
        {"/*.png", "a\\x.png", false},
        {"\\*.PNG", "x.png", true},
        {"/readme.txt", "readme.txt", true},
        {"/readme.txt", "docs\\readme.txt", false},
        {"/scripts", "scripts", true},
        {"/scripts", "data\\scripts", false},
        {"/a/*.png", "a\\x.png", true},
        {"/a/*.png", "b\\a\\x.png", false},
        {"/**/x", "a\\b\\x", true},
        {"/", "a", false},
    });
}

// An empty list matches nothing.
TEST(OptionGlob, ListsOfGlobsMatchWhenAnyDoes) {
    const std::vector<OptionGlob> globs = optionGlobs({"*.bak", "/top.txt"});
    EXPECT_TRUE(anyOptionGlobMatches(globs, "a\\x.bak"));
    EXPECT_TRUE(anyOptionGlobMatches(globs, "top.txt"));
    EXPECT_FALSE(anyOptionGlobMatches(globs, "a\\top.txt"));
    EXPECT_FALSE(anyOptionGlobMatches({}, "x.bak"));
}

}  // namespace
