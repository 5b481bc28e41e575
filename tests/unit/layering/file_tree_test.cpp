/*
 * Tests FileTree::build, which turns an opened archive's entry names into folder and file nodes.
 * Names split at '\' and '/' and are joined without regard to case under the first spelling; the
 * last entry of a repeated name supplies the bytes; refused names are left out with a report. Each
 * folder's children lie at first .. first+count-1, sorted so child() can search them, while a
 * file's first is its entry's index. The fixture writes and opens an archive, builds its tree, and
 * flattens it into Shown and Report values for comparison.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "archive/open_archive.h"
#include "layering/file_tree.h"
#include "tests/support/fixture_archive.h"
#include "tests/support/test_files.h"

namespace {

// What a tree shows: each path with '/' between its names, a folder marked
// by a trailing '/', a file by the number of the entry whose bytes it holds.
using Shown = std::map<std::string, std::string>;

// Holds a TreeReport's fields as values so whole vectors of them compare with ==. entries are
// zero-based entry indices.
struct Report {
    std::vector<std::int32_t> entries;
    std::string name;
    std::string reason;
    bool operator==(const Report&) const = default;
};

// Walks a folder's children in their slots, checks each one's parent link back to the folder, and
// recurses into subfolders with the path grown by "name/".
void describeFolder(const FileTree& tree, NodeIndex folder, const std::string& prefix, Shown& shown) {
    const TreeNode& node = tree.node(folder);
    for (std::uint32_t i = 0; i < node.count; ++i) {
        const NodeIndex index = node.first + i;
        const TreeNode& child = tree.node(index);
        EXPECT_EQ(child.parent, folder);
        const std::string path = prefix + std::string(tree.nameOf(child));
        if (child.folder) {
            shown[path + "/"] = "";
            describeFolder(tree, index, path + "/", shown);
        } else {
            // Entry numbers are shown from 1: the entry at index 4, "data\\x", shows as "#5".
            shown[path] = "#" + std::to_string(child.first + 1);
        }
    }
}

class FileTreeTest : public ::testing::Test {
protected:
    // The archive opened by treeOf is released when the test ends.
    ~FileTreeTest() override { releaseArchive(archive_); }

    // The tree of an archive whose entries have these names, and its reports.
    const FileTree& treeOf(const std::vector<std::string>& names, const EntryNames& decoding = {}) {
        std::vector<fixture::Entry> entries;
        // Each entry gets its own content, so entry 2's is "content 2", 9 bytes, which sizeOf is
        // checked against below.
        for (std::size_t i = 0; i < names.size(); ++i) entries.emplace_back(names[i], "content " + std::to_string(i));
        const std::string path = folder_.pathOf("tree.dat");
        fixture::writeFile(path, fixture::buildArchive(entries));
        EXPECT_EQ(openArchive(archive_, path.c_str()), ArchiveOpening::opened);
        // Replaces any tree built before; each test builds one.
        tree_ = FileTree::build(archive_, decoding);
        return tree_;
    }

    Shown shown() const {
        Shown all;
        describeFolder(tree_, kRootNode, "", all);
        return all;
    }

    std::vector<Report> reports() const {
        std::vector<Report> all;
        for (const TreeReport& report : tree_.reports()) all.push_back({report.entries, report.name, report.reason});
        return all;
    }

    fixture::ScratchFolder folder_{"mount-tree"};
    LoadedArchive archive_;
    FileTree tree_;
};

TEST_F(FileTreeTest, NamesSplitAtBothSeparatorsIntoFoldersJoinedWithoutCaseUnderTheFirstSpelling) {
    // "data/maps/two.map" and "DATA\\MAPS/Three.map" join the folders "Data" and "Maps" made by
    // the first name, under that spelling, while each file keeps its own spelling.
    treeOf({"Data\\Maps\\one.map", "data/maps/two.map", "DATA\\MAPS/Three.map", "readme.txt", "data\\x"});
    EXPECT_EQ(shown(), (Shown{{"Data/", ""},
                              {"Data/Maps/", ""},
                              {"Data/Maps/one.map", "#1"},
                              {"Data/Maps/two.map", "#2"},
                              {"Data/Maps/Three.map", "#3"},
                              {"Data/x", "#5"},
                              {"readme.txt", "#4"}}));
    EXPECT_TRUE(reports().empty());
}

TEST_F(FileTreeTest, ARepeatedNameIsOneFileUnderTheFirstSpellingWithTheLastBytesReportedOnce) {
    // Entries 0, 1 and 3 are one name. The file keeps the first spelling, "dir\\File.txt", but
    // entry 3's bytes, "#4". The report lists all three indices once, with no reason. The two
    // "other" entries likewise give "#5".
    treeOf({"dir\\File.txt", "DIR/file.TXT", "other", "dir\\FILE.txt", "other"});
    EXPECT_EQ(shown(), (Shown{{"dir/", ""}, {"dir/File.txt", "#4"}, {"other", "#5"}}));
    EXPECT_EQ(reports(), (std::vector<Report>{{{0, 1, 3}, "dir\\File.txt", ""}, {{2, 4}, "other", ""}}));
}

TEST_F(FileTreeTest, EntriesExtractionRefusesAreLeftOutInItsWords) {
    // "x" is a file before "x\\y" asks for it as a folder, and "f" is a folder before the file
    // "F". The reason names the clashing part as that entry spells it, "X", though "x" was first.
    treeOf({"..\\evil", "a\\", "", "x", "x\\y", "f\\g", "F", "X\\z\\deeper", "ok"});
    EXPECT_EQ(shown(), (Shown{{"f/", ""}, {"f/g", "#6"}, {"ok", "#9"}, {"x", "#4"}}));
    EXPECT_EQ(reports(), (std::vector<Report>{{{0}, "..\\evil", "unsafe name"},
                                              {{1}, "a\\", "name ends with a folder separator"},
                                              {{2}, "", "empty name"},
                                              {{4}, "x\\y", "not a folder in the way: x"},
                                              {{6}, "F", "not a file in the way: F"},
                                              {{7}, "X\\z\\deeper", "not a folder in the way: X"}}));
}

TEST_F(FileTreeTest, LettersBeyondAsciiFoldTooAndLookupsTakeTheExactName) {
    // "\xC3\x84" and "\xC3\xA4" are the UTF-8 capital and small A with diaeresis, so the two
    // folders fold into one. child() still wants the exact stored spelling, as "sub" and "K" fail
    // too.
    treeOf({"\xC3\x84rger\\1", "\xC3\xA4RGER\\2", "Sub\\k"});
    EXPECT_EQ(shown(), (Shown{{"\xC3\x84rger/", ""}, {"\xC3\x84rger/1", "#1"}, {"\xC3\x84rger/2", "#2"},
                              {"Sub/", ""}, {"Sub/k", "#3"}}));
    const auto folder = tree_.child(kRootNode, "\xC3\x84rger");
    ASSERT_TRUE(folder);
    EXPECT_TRUE(tree_.child(*folder, "2"));
    EXPECT_FALSE(tree_.child(kRootNode, "\xC3\xA4rger"));
    EXPECT_FALSE(tree_.child(kRootNode, "sub"));
    EXPECT_FALSE(tree_.child(*tree_.child(kRootNode, "Sub"), "K"));
    const auto file = tree_.child(*tree_.child(kRootNode, "Sub"), "k");
    ASSERT_TRUE(file);
    // A file node has no children, whatever the name asked for.
    EXPECT_FALSE(tree_.child(*file, "anything"));
    EXPECT_EQ(tree_.sizeOf(tree_.node(*file)), 9u);
}

TEST_F(FileTreeTest, ConvertedNamesAreGroupedAndShownConvertedAndThoseThatDoNotConvertLeftOut) {
    // Names convert from CP1252 to UTF-8 before they are split and folded: 0xC4 and 0xE4 fold into
    // one folder. Byte 0x81, which CP1252 leaves undefined, makes its entry fail and be reported.
    const auto cp1252 = EntryNames::convertingFrom("CP1252");
    ASSERT_TRUE(cp1252);
    treeOf({"\xC4\\x", "\xE4/y", "bad\x81name", "plain"}, *cp1252);
    EXPECT_EQ(shown(), (Shown{{"\xC3\x84/", ""}, {"\xC3\x84/x", "#1"}, {"\xC3\x84/y", "#2"}, {"plain", "#4"}}));
    EXPECT_EQ(reports(), (std::vector<Report>{{{2}, "bad\x81name", "name does not convert from CP1252"}}));
}

TEST_F(FileTreeTest, EveryFolderListsItsChildrenSortedForTheBinarySearch) {
    std::vector<std::string> names;
    // 300 names over the seven folders f0 .. f6, numbered downward, so the order of arrival is not
    // the sorted order. There is one node for the root, seven for the folders and one per file.
    for (int i = 0; i < 300; ++i) names.push_back("f" + std::to_string(i % 7) + "\\n" + std::to_string(299 - i));
    treeOf(names);
    EXPECT_EQ(tree_.nodeCount(), 1u + 7u + 300u);
    for (NodeIndex index = 0; index < tree_.nodeCount(); ++index) {
        const TreeNode& node = tree_.node(index);
        for (std::uint32_t i = 1; node.folder && i < node.count; ++i)
            EXPECT_LT(tree_.nameOf(tree_.node(node.first + i - 1)), tree_.nameOf(tree_.node(node.first + i)));
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        // "f3\\n12" splits into "f3" (two characters) and "n12" (after the backslash at position
        // 2).
        const auto folder = tree_.child(kRootNode, names[i].substr(0, 2));
        ASSERT_TRUE(folder);
        const auto file = tree_.child(*folder, names[i].substr(3));
        ASSERT_TRUE(file) << names[i];
        // Each file points at its own entry, since no name repeats.
        EXPECT_EQ(tree_.node(*file).first, i);
    }
}

// Folders many times over the entries: the tables outgrow the room made for
// them at the start, and every node still lies in its folder's range.
TEST_F(FileTreeTest, FoldersOutnumberingTheEntriesAreAllFoundAndKnowTheirParents) {
    std::vector<std::string> names;
    // Eight levels deep, with name parts cycling at different periods, so many distinct folders
    // arise. Their count outgrows the entries: more than four nodes per name.
    for (int i = 0; i < 200; ++i) {
        std::string name;
        for (int depth = 0; depth < 8; ++depth)
            name += "d" + std::to_string(i % (depth + 2)) + "_" + std::to_string(depth) + "\\";
        names.push_back(name + "file" + std::to_string(i));
    }
    // An uppercased copy of names[5] is the same path without regard to case. It adds no nodes,
    // and names[5]'s file must then point at this last entry.
    std::string repeated = names[5];
    for (char& c : repeated) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    names.push_back(repeated);
    treeOf(names);
    EXPECT_GT(tree_.nodeCount(), 4 * names.size());
    // The root is its own parent.
    EXPECT_EQ(tree_.node(kRootNode).parent, kRootNode);
    for (NodeIndex index = 0; index < tree_.nodeCount(); ++index) {
        const TreeNode& node = tree_.node(index);
        for (std::uint32_t i = 0; node.folder && i < node.count; ++i) EXPECT_EQ(tree_.node(node.first + i).parent, index);
    }
    // Skips the uppercased last name, since child() wants the exact spelling and the tree keeps
    // the first.
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        NodeIndex at = kRootNode;
        std::size_t start = 0;
        // Steps through each part between backslashes. With end at npos, substr takes the rest,
        // and start is set past the end so the loop stops after the last part.
        for (std::size_t end = names[i].find('\\'); start <= names[i].size(); end = names[i].find('\\', start)) {
            const auto next = tree_.child(at, names[i].substr(start, end == std::string::npos ? end : end - start));
            ASSERT_TRUE(next) << names[i];
            at = *next;
            start = end == std::string::npos ? names[i].size() + 1 : end + 1;
        }
        EXPECT_EQ(tree_.node(at).first, i == 5 ? names.size() - 1 : i) << names[i];
    }
}

}  // namespace
