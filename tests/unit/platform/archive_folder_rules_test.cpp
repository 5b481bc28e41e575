/*
 * Checks the platform rules for an archive's folder. The Windows rule cuts at the last backslash
 * only. It leaves a path unchanged when it has no backslash, or only one at the very start, and a
 * drive's root becomes "C:". The POSIX rule cuts at the last slash, keeps "/" for the root, and
 * treats backslashes as ordinary characters. posixAbsolutePath puts a relative path under the
 * current folder and leaves an absolute one as it is.
 */
#include "platform/archive_folder_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowsArchiveFolder, CutsAtTheLastBackslashOnly) {
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"D:\\Archives\\sounds.dat", "D:\\Archives"},
        {"C:\\sounds.dat", "C:"},
        {"sounds.dat", "sounds.dat"},
        {"\\sounds.dat", "\\sounds.dat"},
        {"D:/Archives/sounds.dat", "D:/Archives/sounds.dat"},
        {"D:\\Games\\Data\\models\\x.dat", "D:\\Games\\Data\\models"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::windowsArchiveFolder(c.path), c.folder) << c.path;
}

TEST(PosixArchiveFolder, CutsAtTheLastSlashAndKeepsTheRoot) {
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/home/user/archives/sounds.dat", "/home/user/archives"},
        {"/sounds.dat", "/"},
        {"/home/user/back\\slash.dat", "/home/user"},
        {"/home/a\\b\\c.dat", "/home"},
        {"/data/dir/", "/data/dir"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::posixArchiveFolder(c.path), c.folder) << c.path;
}

TEST(PosixAbsolutePath, ResolvesRelativePathsAgainstTheCurrentFolder) {
    EXPECT_EQ(platform::posixAbsolutePath("/home/user", "sounds.dat"), "/home/user/sounds.dat");
    EXPECT_EQ(platform::posixAbsolutePath("/home/user", "sub/sounds.dat"), "/home/user/sub/sounds.dat");
    // At the root no second slash is added: "/" and "sounds.dat" give "/sounds.dat", and the
    // folder taken back from it is "/".
    EXPECT_EQ(platform::posixAbsolutePath("/", "sounds.dat"), "/sounds.dat");
    EXPECT_EQ(platform::posixAbsolutePath("/home/user", "/srv/sounds.dat"), "/srv/sounds.dat");
    EXPECT_EQ(platform::posixArchiveFolder(platform::posixAbsolutePath("/", "sounds.dat")), "/");
}

}  // namespace
