/*
 * Tests two path helpers. appendFolder joins a folder name onto a fixed-size C path buffer with
 * exactly one separator, and refuses without touching the buffer when the result and its NUL would
 * not fit or the buffer holds no NUL. prepareEntryFolders takes a FolderWalk, a destination and a
 * backslash-separated entry name, and makes the entry's folders beneath the destination. It
 * reports each folder it made through the walk's announceFolder and leaves the process in the
 * destination. forgetReachedFolders is called between commands. The walk moves the real current
 * folder, so the fixture puts it back after each test.
 */
#include "extraction/output_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/current_folder.h"
#include "platform/text_buffer.h"
#include "tests/support/test_files.h"

namespace {

// Built from the platform's separator so each expected path holds on every host the tests run on.
const std::string kSeparator(1, platform::kFolderSeparator);

TEST(AppendFolder, AddsOneSeparatorAndTheFolder) {
    const struct {
        std::string path;
        std::string folder;
        std::string expected;
    } cases[] = {
        {"base", "models", "base" + kSeparator + "models"},
        {"base" + kSeparator, "models", "base" + kSeparator + "models"},  // the root ends with one
        {"", "x", kSeparator + "x"},
        {"base", "a/b", "base" + kSeparator + "a/b"},  // a '/' inside a component is not a separator here
    };
    for (const auto& c : cases) {
        // The zeroed buffer supplies the NUL that std::string::copy does not write after the
        // copied characters.
        char path[64] = {};
        c.path.copy(path, c.path.size());
        // Streaming c.path names the failing case, since every case runs under the same test name.
        EXPECT_TRUE(appendFolder(path, sizeof path, c.folder)) << c.path;
        EXPECT_EQ(std::string(path), c.expected) << c.path;
    }
}

// Each expected length below counts characters without the NUL, against a 10-byte buffer that
// leaves room for 9.
TEST(AppendFolder, RefusesWhatWouldNotFitAndLeavesThePath) {
    // 10 bytes hold 9 characters and the NUL.
    char path[10] = "base";
    EXPECT_TRUE(appendFolder(path, sizeof path, "abcd"));  // base + separator + abcd: 9
    EXPECT_EQ(std::string(path), "base" + kSeparator + "abcd");

    // A refused call must leave the earlier contents exactly as they were, not cut short or partly
    // appended.
    char full[10] = "base";
    EXPECT_FALSE(appendFolder(full, sizeof full, "abcde"));  // 10 characters
    EXPECT_EQ(std::string(full), "base");

    // None of the 4 bytes is a NUL, so no length can be found within the given size and the call
    // must refuse.
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_FALSE(appendFolder(unterminated, sizeof unterminated, "x"));
    // Read back with an explicit length of 4, because reading to a NUL would run past the array.
    EXPECT_EQ(std::string(unterminated, 4), "abcd");
}

// The folder walk, through the real current folder: it starts and ends in
// the destination it is given, and tells of each folder it made.
class FolderWalks : public ::testing::Test {
protected:
    // Records every announced path in order, so tests can check both which folders were made and
    // how often.
    FolderWalks() { walk_.announceFolder = [this](const char* path) { announced_.push_back(path); }; }
    // The destructor body runs before folder_ is destroyed, so the process has left the scratch
    // folder by the time that member goes.
    ~FolderWalks() override { std::filesystem::current_path(before_); }

    // The destination as the host shows it once it is current.
    std::string shown(const std::filesystem::path& destination) {
        // Enters the destination and reads it back, so announced paths are compared in the host's
        // own spelling of it. This leaves the process in the destination.
        TextBuffer path = {};
        EXPECT_TRUE(platform::enterFolder(destination.string().c_str()));
        EXPECT_TRUE(platform::copyCurrentFolder(path, sizeof path));
        return path;
    }
    std::string current() {
        TextBuffer path = {};
        EXPECT_TRUE(platform::copyCurrentFolder(path, sizeof path));
        return path;
    }

    // Declared first, so it captures the current folder before any other member or test can move
    // it.
    const std::filesystem::path before_ = std::filesystem::current_path();
    fixture::ScratchFolder folder_{"output-folders"};
    FolderWalk walk_;
    std::vector<std::string> announced_;
};

TEST_F(FolderWalks, MakesAndAnnouncesEachFolderOnceAndEndsInTheDestination) {
    const std::filesystem::path destination = folder_.path();
    const std::string root = shown(destination);
    const std::string d = destination.string();

    // The last component names the file, so only models and models\props are made, each announced
    // once as a full shown path.
    EXPECT_TRUE(prepareEntryFolders(walk_, d.c_str(), "models\\props\\crate.bin"));
    EXPECT_EQ(announced_, (std::vector<std::string>{root + kSeparator + "models",
                                                    root + kSeparator + "models" + kSeparator + "props"}));
    EXPECT_EQ(current(), root);
    EXPECT_TRUE(std::filesystem::is_directory(destination / "models" / "props"));

    // Its neighbour, and the same folders in a later command, make nothing new.
    EXPECT_TRUE(prepareEntryFolders(walk_, d.c_str(), "models\\props\\barrel.bin"));
    // A new command clears what the walk remembers. The folders already exist on disk, so nothing
    // is announced again.
    forgetReachedFolders(walk_);
    EXPECT_TRUE(prepareEntryFolders(walk_, d.c_str(), "models\\props\\crate.bin"));
    // Still the first two announcements: neither the neighbour nor the repeat after forgetting
    // made a folder.
    EXPECT_EQ(announced_.size(), 2u);
    EXPECT_EQ(current(), root);
}

// Equal component names under a second destination must not count as already reached, so each
// destination gets its own maps folder and one announcement.
TEST_F(FolderWalks, TheSameFoldersInAnotherDestinationAreMadeThereToo) {
    std::filesystem::create_directories(folder_.path() / "one");
    std::filesystem::create_directories(folder_.path() / "two");
    const std::string one = (folder_.path() / "one").string();
    const std::string two = (folder_.path() / "two").string();

    EXPECT_TRUE(prepareEntryFolders(walk_, one.c_str(), "maps\\a.map"));
    EXPECT_TRUE(prepareEntryFolders(walk_, two.c_str(), "maps\\b.map"));
    EXPECT_TRUE(std::filesystem::is_directory(folder_.path() / "one" / "maps"));
    EXPECT_TRUE(std::filesystem::is_directory(folder_.path() / "two" / "maps"));
    EXPECT_EQ(announced_.size(), 2u);
    // The walk ends in the destination of its last call, not the first.
    EXPECT_EQ(current(), shown(two));
}

TEST_F(FolderWalks, AFolderThatCannotBeMadeIsNotReachedAndTheWalkStillEndsInTheDestination) {
    const std::filesystem::path destination = folder_.path();
    // A plain file already holds the name the walk needs for a folder, so making that folder
    // fails.
    fixture::writeFile((destination / "taken").string(), "a file where a folder should be");
    const std::string d = destination.string();
    EXPECT_FALSE(prepareEntryFolders(walk_, d.c_str(), "taken\\inside.bin"));
    EXPECT_TRUE(announced_.empty());
    EXPECT_EQ(current(), shown(destination));
}

}  // namespace
