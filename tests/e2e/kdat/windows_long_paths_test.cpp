// kdat.exe on paths past Windows' MAX_PATH of 260 characters, and the
// system's own words for an archive that does not open. wine takes plain
// paths of any length that Windows refuses, so these runs show that every
// command reaches its files at such paths; the layout test and the unit test
// of the conversion show that each file call gets the "\\?\" form Windows
// needs for them.
#include "tests/e2e/kdat/windows_kdat_fixture.h"

namespace kdat_e2e {
namespace {

// Twelve folders of 25 characters: with the scratch folder in front, a
// Windows path of well over 300 characters.
std::string deepFolder() {
    std::string path;
    for (int i = 0; i < 12; ++i) path += (i ? "/" : "") + std::string(22, 'd') + std::to_string(100 + i);
    return path;
}

TEST_F(WindowsKdat, EveryCommandWorksOnPathsPastMaxPath) {
    const std::string deep = deepFolder();
    const std::string archive = windowsPath(deep + "/made.dat");
    const std::string source = windowsPath(deep + "/src");
    ASSERT_GE(archive.size(), 300u);
    const Files files = {{"readme.txt", "read me"}, {"models/props/crate.bin", std::string(3000, 'c')}};
    writeTree(deep + "/src", files);

    const RunResult created = windowsRun({"create", "-q", archive, source});
    ASSERT_EQ(created.status, 0) << describe(created);
    EXPECT_EQ(created.err, "");

    // "." and ".." are gone before the path takes the form that reads every name as it stands.
    const RunResult listed = windowsRun({"list", windowsPath(deep + "/src/./../made.dat")});
    EXPECT_EQ(listed.status, 0) << describe(listed);
    EXPECT_EQ(unixLines(listed.out), kdat({"list", deep + "/made.dat"}).out);

    const RunResult tested = windowsRun({"test", archive});
    EXPECT_EQ(tested.status, 0) << describe(tested);
    EXPECT_EQ(tested.out, archive + ": 2 entries, 0 problems\r\n");

    const RunResult extracted = windowsRun({"extract", "-q", "-C", windowsPath(deep + "/out/made/here"), archive});
    EXPECT_EQ(extracted.status, 0) << describe(extracted);
    EXPECT_EQ(filesBelow(deep + "/out/made/here"), files);

    const RunResult cat = windowsRun({"cat", archive, "models\\props\\crate.bin"});
    EXPECT_EQ(cat.status, 0) << describe(cat);
    EXPECT_EQ(cat.out, std::string(3000, 'c'));

    writeTree(deep + "/src", {{"readme.txt", "read me again"}, {"new.txt", "new"}});
    const RunResult updated = windowsRun({"update", archive, source});
    EXPECT_EQ(updated.status, 0) << describe(updated);
    EXPECT_EQ(updated.out, "M readme.txt\r\nA new.txt\r\n" + archive + ": 1 kept, 1 replaced, 1 added, 0 deleted\r\n");
    EXPECT_EQ(kdat({"cat", deep + "/made.dat", "readme.txt"}).out, "read me again");

    const RunResult same = windowsRun({"diff", archive, source});
    EXPECT_EQ(same.status, 0) << describe(same);
    EXPECT_EQ(same.out + same.err, "");

    EXPECT_EQ(tree({}, deep).count("made.dat"), 1u);
    for (const auto& [path, bytes] : tree({}, deep)) EXPECT_FALSE(path.ends_with(".part")) << path;
}

// The reason after "cannot open:" is the system's, for the error the open
// met: here wine's words for ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND and
// ERROR_ACCESS_DENIED (Windows words them at more length), never a guess.
TEST_F(WindowsKdat, AnArchiveThatDoesNotOpenGetsTheSystemsWords) {
    const std::string deep = deepFolder();
    fs::create_directories(pathOf(deep));
    const std::string missing = windowsPath(deep + "/missing.dat");
    const std::string noFolder = "no such folder\\test.dat";
    const std::string folder = windowsPath(deep);
    const RunResult run = windowsRun({"test", missing, noFolder, folder});
    EXPECT_EQ(run.status, 2) << describe(run);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kdat: " + missing + ": cannot open: File not found\r\n" + "kdat: " + noFolder +
                           ": cannot open: Path not found\r\n" + "kdat: " + folder + ": cannot open: Access denied\r\n");
}

}  // namespace
}  // namespace kdat_e2e
