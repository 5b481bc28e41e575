/*
 * Tests OutputTree: open fixes a destination, reachFolder moves the tree to a list of folder
 * components beneath it, and placeFile writes a named file in the folder last reached. Each call
 * gives a TreeResult whose outcome, where and reason describe success or the point of failure. The
 * tests check three things. A folder is reused only when its component path matches. A new open
 * forgets what was reached before. A walk blocked part-way lets the next reach succeed.
 */
#include "extraction/output_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/current_folder.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

// A tree written beneath real folders of a scratch folder. The tree ends
// first and lets go of its folders, which Windows would not remove while held.
class OutputTreeWalk : public ::testing::Test {
protected:
    fixture::ScratchFolder scratch_{"output-tree"};
    // Declared after scratch_, so it is destroyed first and lets go of its held folders before the
    // scratch folder is cleaned up.
    OutputTree tree_;

    void open(const std::string& destination) {
        const TreeResult opened = tree_.open(scratch_.pathOf(destination), platform::NameForm::native);
        ASSERT_EQ(opened.outcome, TreeOutcome::done) << opened.reason;
    }

    // Takes the vector by value so tests can pass brace lists of literals, including an empty one.
    TreeResult reach(std::vector<std::string_view> components) { return tree_.reachFolder(components); }

    void place(std::string_view leaf, const std::string& text) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        const TreeResult placed = tree_.placeFile(leaf, bytes, text.size());
        // On failure, shows the component path where the tree stopped and why.
        ASSERT_EQ(placed.outcome, TreeOutcome::done) << placed.where << ": " << placed.reason;
    }

    std::string textAt(const std::string& path) { return fixture::readFile(scratch_.pathOf(path)); }
};

TEST_F(OutputTreeWalk, OpeningAnotherDestinationWritesBeneathIt) {
    open("first");
    ASSERT_EQ(reach({"a"}).outcome, TreeOutcome::done);
    place("f", "first");
    // The same folder names as before, which must not count as reached already.
    open("second");
    ASSERT_EQ(reach({"a"}).outcome, TreeOutcome::done);
    place("f", "second");
    EXPECT_EQ(textAt("first/a/f"), "first");
    EXPECT_EQ(textAt("second/a/f"), "second");
}

// Steps share prefixes, diverge at the first folder, or reuse a name at another depth, so any
// reuse of the previous folder by name alone would misplace a file.
TEST_F(OutputTreeWalk, EachFileLandsInItsOwnFolderWhateverTheOneBefore) {
    const struct {
        std::vector<std::string_view> folders;
        std::string leaf;
        std::string expectedAt;
    } steps[] = {
        {{"a", "b"}, "1", "dest/a/b/1"},
        {{"a", "b", "c"}, "2", "dest/a/b/c/2"},
        {{"x", "b"}, "3", "dest/x/b/3"},  // a differing first folder, the same name below it
        {{"x", "c"}, "4", "dest/x/c/4"},
        {{"a"}, "5", "dest/a/5"},
        {{}, "6", "dest/6"},
        {{"a", "b"}, "7", "dest/a/b/7"},
    };
    open("dest");
    for (const auto& step : steps) {
        ASSERT_EQ(reach(step.folders).outcome, TreeOutcome::done) << step.expectedAt;
        place(step.leaf, step.leaf);
        EXPECT_EQ(textAt(step.expectedAt), step.leaf);
    }
    // A reused b beneath the wrong parent would have put file 1 or 3 here.
    EXPECT_FALSE(fs::exists(scratch_.path() / "dest" / "x" / "b" / "1"));
    EXPECT_FALSE(fs::exists(scratch_.path() / "dest" / "a" / "b" / "3"));
}

// A file named blocker sits where the walk needs a folder.
TEST_F(OutputTreeWalk, AWalkStoppedPartWayTellsWhereAndTheNextOneGoesOn) {
    fs::create_directories(scratch_.path() / "dest" / "a");
    fixture::writeFile(scratch_.pathOf("dest/a/blocker"), "in the way");
    open("dest");
    const TreeResult blocked = reach({"a", "blocker", "c"});
    EXPECT_EQ(blocked.outcome, TreeOutcome::notAFolder);
    // where is the path relative to the destination, joined by the platform separator, up to the
    // component that failed.
    EXPECT_EQ(blocked.where, std::string("a") + platform::kFolderSeparator + "blocker");
    // The next walk starts over from a folder that still exists, so a blocked walk leaves no stale
    // state behind.
    ASSERT_EQ(reach({"a", "d"}).outcome, TreeOutcome::done);
    place("f", "after");
    EXPECT_EQ(textAt("dest/a/d/f"), "after");
    EXPECT_EQ(textAt("dest/a/blocker"), "in the way");
}

}  // namespace
