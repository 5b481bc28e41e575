#include "extraction/output_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

// The folders shared with the call before are the ones held, not their
// paths looked up again: a folder renamed away in between takes the next
// file along. (Windows refuses the rename while the folder is held.)
TEST(OutputTreeOnPosix, FoldersSharedWithTheCallBeforeAreNotLookedUpAgain) {
    const fixture::ScratchFolder scratch("output-tree-posix");
    OutputTree tree;
    ASSERT_EQ(tree.open(scratch.pathOf("dest"), platform::NameForm::native).outcome, TreeOutcome::done);
    const std::string_view folders[] = {"a", "b"};
    ASSERT_EQ(tree.reachFolder(folders).outcome, TreeOutcome::done);
    fs::rename(scratch.path() / "dest" / "a", scratch.path() / "dest" / "moved");
    ASSERT_EQ(tree.reachFolder(folders).outcome, TreeOutcome::done);
    const unsigned char bytes[] = {'h', 'e', 'l', 'd'};
    const TreeResult placed = tree.placeFile("f", bytes, sizeof bytes);
    ASSERT_EQ(placed.outcome, TreeOutcome::done) << placed.reason;
    EXPECT_EQ(fixture::readFile(scratch.pathOf("dest/moved/b/f")), "held");
    EXPECT_FALSE(fs::exists(scratch.path() / "dest" / "a"));
}

}  // namespace
