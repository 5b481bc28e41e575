/*
 * Checks findArchiveFolder on POSIX. It writes an archive's folder as an absolute path into a
 * TextBuffer, resolving relative paths against the current folder. The root folder stays "/", and
 * a backslash is an ordinary character.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/archive_location.h"
#include "platform/text_buffer.h"

namespace {

// The result is taken from the buffer after the call; the call's own return value is not checked.
std::string folderOf(const std::string& archivePath) {
    TextBuffer folder;
    platform::findArchiveFolder(archivePath.c_str(), folder, sizeof folder);
    return folder;
}

TEST(FindArchiveFolder, IsAbsoluteWhateverTheArgument) {
    const std::string current = std::filesystem::current_path().string();
    EXPECT_EQ(folderOf("sounds.dat"), current);
    EXPECT_EQ(folderOf("data/sounds.dat"), current + "/data");
    EXPECT_EQ(folderOf("/srv/games/sounds.dat"), "/srv/games");
    EXPECT_EQ(folderOf("/sounds.dat"), "/");
    EXPECT_EQ(folderOf("/srv/back\\slash.dat"), "/srv");
}

TEST(FindArchiveFolder, IsEmptyWhenItDoesNotFitTheBuffer) {
    // A folder of 512 characters does not fit and leaves the buffer empty rather than cut short. A
    // folder of 511 characters is kept whole.
    EXPECT_EQ(folderOf("/" + std::string(511, 'd') + "/sounds.dat"), "");
    EXPECT_EQ(folderOf("/" + std::string(510, 'd') + "/sounds.dat"), "/" + std::string(510, 'd'));
}

}  // namespace
