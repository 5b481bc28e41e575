/*
 * Checks the entry-name rules. isSafeEntryName refuses names that lead out of the archive's
 * folder: a leading separator, a letter and colon opening any component, components of dots, or
 * dots and spaces, and doubled separators. judgeEntryName also tells names that pass but name no
 * file, and splitEntryPath cuts a name into folders and a leaf at either separator.
 */
#include "names/name_safety.h"
#include "names/entry_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(NameSafety, NamesThatStayInsideTheArchiveFolderPass) {
    // Dots beside other characters, a colon after a digit or deeper in a component, a trailing
    // separator and the empty name all pass.
    for (const std::string name : {"readme.txt", "models\\props\\crate.bin", "a\\b.bin", "a/b.bin",
                                   "sounds\\", "x", "..name", "name..", "a\\.x.\\b", ".hidden\\x", " \\x", "a b\\c",
                                   "dir.\\file", "notes:2.txt", "1:x", ""}) {
        EXPECT_TRUE(isSafeEntryName(name)) << name;
    }
}

TEST(NameSafety, NamesThatLeadOutsideAreRefused) {
    for (const std::string name : {"\\evil.txt", "/etc/evil", "C:evil.txt", "c:\\evil.txt", "z:",
                                   "a\\C:evil.txt", "a/d:evil", "..", "..\\evil.txt", "../evil.txt",
                                   "a\\..\\..\\evil.txt", "a/../../evil.txt", "a\\..", ".", ".\\x.txt",
                                   "a\\.\\b.txt", "...", "a\\...\\b", ".. \\x", "a\\. .\\x", " ..",
                                   "a\\\\b.txt", "a//b.txt", "a\\/b.txt", "a\\\\", "\\"}) {
        EXPECT_FALSE(isSafeEntryName(name)) << name;
    }
}

// The length of the view decides what is judged. The two bytes before the NUL pass on their own,
// while the bytes after it would be refused.
TEST(NameSafety, OnlyTheNameBeforeItsEndIsJudged) {
    const char field[] = {'o', 'k', '\0', '.', '.', '\\', 'x'};
    EXPECT_TRUE(isSafeEntryName(std::string_view(field, 2)));
    EXPECT_FALSE(isSafeEntryName(std::string_view(field + 3, 4)));
}

// A name that passes the rule may still name no file to write.
TEST(NameSafety, VerdictTellsUnsafeNamesFromNamesOfNoFile) {
    // The empty name and names ending in a separator pass the rule yet get namesNoFile, not safe.
    const struct {
        std::string name;
        NameVerdict verdict;
    } cases[] = {
        {"a\\b.txt", NameVerdict::safe},        {"a/b/c", NameVerdict::safe},
        {"..\\x", NameVerdict::unsafe},          {"\\abs", NameVerdict::unsafe},
        {"", NameVerdict::namesNoFile},          {"sounds\\", NameVerdict::namesNoFile},
        {"a/b/", NameVerdict::namesNoFile},
    };
    for (const auto& c : cases) EXPECT_EQ(judgeEntryName(c.name), c.verdict) << c.name;
}

TEST(EntryPath, SplitsAtBothSeparators) {
    // Slash and backslash both split, and only the last part becomes the leaf.
    const EntryPath nested = splitEntryPath("a\\b/c\\file.bin");
    EXPECT_EQ(nested.folders, (std::vector<std::string_view>{"a", "b", "c"}));
    EXPECT_EQ(nested.leaf, "file.bin");
    const EntryPath flat = splitEntryPath("file.bin");
    EXPECT_TRUE(flat.folders.empty());
    EXPECT_EQ(flat.leaf, "file.bin");
}

}  // namespace
