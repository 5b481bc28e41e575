// kdat.exe in a window of its own: which arguments make a drop, the folders
// a drop makes, and the drop's extraction itself, run in this process on
// any host (only Windows ever gives kdat a window of its own).
#include "kdat/window_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "kdat/dropped_archives.h"
#include "tests/support/fixture_archive.h"
#include "tests/support/test_files.h"

namespace {

// chooseWindowRun takes the arguments, whether kdat has a window of its own, and a test for
// existing files. In its own window: no arguments ask for usage and a wait, and only full paths of
// existing files make a drop. Anything else is a command run in that window. Outside one, every
// case is a normal run.
TEST(WindowRun, ADropIsFullPathsOfExistingFilesInAWindowOfItsOwn) {
    // "list", "mod.dat" and "C:mod.dat" exist here, so those cases are refused for their form, not
    // because the file is missing.
    const std::set<std::string> files = {"C:\\Mods\\mod.dat", "\\\\server\\share\\b.dat", "list", "mod.dat",
                                         "C:mod.dat", "D:/Mods/slashed.dat"};
    // Counts the lookups, so the test can show that a run outside its own window asks about no
    // file.
    int filesAsked = 0;
    const auto isFile = [&](const std::string& path) {
        ++filesAsked;
        return files.contains(path);
    };
    using Arguments = std::vector<std::string>;
    const struct {
        const char* name;
        Arguments arguments;
        WindowRun run;
    } cases[] = {
        {"a double-click", {}, WindowRun::usageAndWait},
        {"one archive dropped", {"C:\\Mods\\mod.dat"}, WindowRun::drop},
        {"two, one on a network share", {"C:\\Mods\\mod.dat", "\\\\server\\share\\b.dat"}, WindowRun::drop},
        {"a full path with forward slashes", {"D:/Mods/slashed.dat"}, WindowRun::drop},
        {"one of them missing", {"C:\\Mods\\mod.dat", "C:\\Mods\\gone.dat"}, WindowRun::commandInWindow},
        {"a folder dropped", {"C:\\Mods"}, WindowRun::commandInWindow},
        {"a command, though a file has its name", {"list", "C:\\Mods\\mod.dat"}, WindowRun::commandInWindow},
        {"a relative path", {"mod.dat"}, WindowRun::commandInWindow},
        {"a path relative to a drive's folder", {"C:mod.dat"}, WindowRun::commandInWindow},
        {"an option", {"--help"}, WindowRun::commandInWindow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chooseWindowRun(c.arguments, true, isFile), c.run);
        // Reset before the second call so only that call's lookups are counted.
        filesAsked = 0;
        EXPECT_EQ(chooseWindowRun(c.arguments, false, isFile), WindowRun::normal) << "from cmd or a script";
        EXPECT_EQ(filesAsked, 0) << "a run that is not in a window of its own looks at no file";
    }
}

// Attempt 1 is the archive's path less its last suffix. A later attempt n adds " (n)". Only the
// last dot counts, and its case does not: "my.mod.v2.DAT" gives "my.mod.v2". A dot in a folder
// name, as in "Old.Mods", is no suffix. Both '\' and '/' separate folders.
TEST(WindowRun, ADropFolderIsNamedAfterTheArchiveThenNumbered) {
    const struct {
        const char* archive;
        unsigned attempt;
        const char* folder;
    } cases[] = {
        {"C:\\Mods\\mod.dat", 1, "C:\\Mods\\mod"},
        {"C:\\Mods\\mod.dat", 2, "C:\\Mods\\mod (2)"},
        {"C:\\Mods\\mod.dat", 13, "C:\\Mods\\mod (13)"},
        {"C:\\Mods\\my.mod.v2.DAT", 1, "C:\\Mods\\my.mod.v2"},
        {"\\\\server\\share\\mod.dat", 1, "\\\\server\\share\\mod"},
        {"/home/modder/mod.dat", 2, "/home/modder/mod (2)"},
        // No suffix, or nothing Windows would keep before it: the file's own name,
        // which the file takes, so "(2)" comes next.
        {"C:\\Old.Mods\\archive", 1, "C:\\Old.Mods\\archive"},
        {"C:\\Mods\\.dat", 2, "C:\\Mods\\.dat (2)"},
        {"C:\\Mods\\mod ..dat", 1, "C:\\Mods\\mod ..dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        EXPECT_EQ(dropFolderName(c.archive, c.attempt), c.folder);
    }
}

// Each test gets its own scratch folder; pathOf gives a name's path inside it.
class DroppedArchives : public ::testing::Test {
protected:
    std::string pathOf(const std::string& name) const { return folder_.pathOf(name); }
    bool isFolder(const std::string& name) const { return std::filesystem::is_directory(pathOf(name)); }

    fixture::ScratchFolder folder_{"dropped-archives"};
};

// "mod" is taken by a folder and "mod (2)" by a file, so the first call makes "mod (3)". The
// second call finds that taken too and makes "mod (4)". When the archive's folder is missing,
// nothing is made, not even the parent, and reason says why.
TEST_F(DroppedArchives, AFolderIsMadeAfreshNeverOneThatStoodThere) {
    fixture::writeFile(pathOf("mod.dat"), "archive");
    std::filesystem::create_directory(pathOf("mod"));
    fixture::writeFile(pathOf("mod (2)"), "a file in the way");
    std::string reason;
    EXPECT_EQ(makeDropFolder(pathOf("mod.dat"), reason), pathOf("mod (3)"));
    EXPECT_TRUE(isFolder("mod (3)"));
    EXPECT_EQ(makeDropFolder(pathOf("mod.dat"), reason), pathOf("mod (4)"));
    EXPECT_EQ(makeDropFolder(pathOf("missing/mod.dat"), reason), std::nullopt) << "no folder to make it in";
    EXPECT_NE(reason, "");
    EXPECT_FALSE(isFolder("missing"));
}

// Each archive goes into its own new folder with the lines `kdat extract -C
// FOLDER ARCHIVE` prints; a file that is no archive is told as extract tells
// it, and gets no folder.
TEST_F(DroppedArchives, EachArchiveIsExtractedIntoANewFolderBesideIt) {
    // The entry named with '\' lands in a subfolder on disk, as "mod (2)/sub/deep.bin" shows
    // below.
    const std::vector<fixture::Entry> entries = {{"readme.txt", "read me"}, {"sub\\deep.bin", std::string(500, 'd'), true}};
    fixture::writeFile(pathOf("mod.dat"), fixture::buildArchive(entries));
    fixture::writeFile(pathOf("other.dat"), fixture::buildArchive({{"one.txt", "1"}}));
    fixture::writeFile(pathOf("notes.txt"), "This is not an archive.\n");
    // A "mod" folder with the modder's own file already stands there, so mod.dat's drop must go to
    // "mod (2)" and leave that file as it was.
    std::filesystem::create_directory(pathOf("mod"));
    fixture::writeFile(pathOf("mod/readme.txt"), "the modder's own");

    // Both streams are real files so their bytes can be read back and compared whole.
    std::FILE* out = std::fopen(pathOf("out.txt").c_str(), "w+b");
    std::FILE* err = std::fopen(pathOf("err.txt").c_str(), "w+b");
    ASSERT_TRUE(out && err);
    const CommandStreams streams{out, err};
    Reporter reporter(streams);
    const ExitStatus status =
        extractDropped({pathOf("mod.dat"), pathOf("notes.txt"), pathOf("other.dat")}, streams, reporter);
    // Closed before reading back, so everything written is flushed to the files.
    std::fclose(out);
    std::fclose(err);

    // Two archives were extracted, yet the one bad file still decides the status.
    EXPECT_EQ(status, ExitStatus::unusable) << "as extract ends for a file that is no archive";
    // Each entry is "x NAME" as stored, backslash and all, then a summary line per archive with
    // its path and counts.
    EXPECT_EQ(fixture::readFile(pathOf("out.txt")), "x readme.txt\nx sub\\deep.bin\n" + pathOf("mod.dat") +
                                                        ": 2 written, 0 skipped, 0 failed\nx one.txt\n" +
                                                        pathOf("other.dat") + ": 1 written, 0 skipped, 0 failed\n");
    EXPECT_EQ(fixture::readFile(pathOf("err.txt")), "kdat: " + pathOf("notes.txt") + ": not a DAT archive\n");
    EXPECT_EQ(fixture::readFile(pathOf("mod/readme.txt")), "the modder's own");
    EXPECT_EQ(fixture::readFile(pathOf("mod (2)/readme.txt")), "read me");
    EXPECT_EQ(fixture::readFile(pathOf("mod (2)/sub/deep.bin")), std::string(500, 'd'));
    EXPECT_EQ(fixture::readFile(pathOf("other/one.txt")), "1");
    // The file that is no archive got no folder.
    EXPECT_FALSE(isFolder("notes"));
}

}  // namespace
