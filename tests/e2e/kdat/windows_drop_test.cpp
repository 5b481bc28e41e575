// kdat.exe started as Explorer starts it, for files dropped on it or a
// double-click: in a console window of its own, which closes when it ends.
//
// `wine start /wait /unix` starts a program "like Windows Explorer": in a
// new console that lists that program alone, as Windows' own does, so the
// program finds its window its own by the very call it makes on Windows and
// no stand-in is needed. Here, without a display, that console shows
// nothing and has no keys to give: the wait for a key ends at once, and what
// the test sees is the tree the drop made and the exit status, which `start
// /wait` hands on. The lines a drop prints are extract's own (see
// tests/unit/kdat/window_run_test.cpp).
#include <cstdlib>

#include "tests/e2e/kdat/kdat_fixture.h"

namespace kdat_e2e {
namespace {

std::string windowsKdat() {
    const char* path = std::getenv("KDAT_WINDOWS_KDAT_EXE");
    return path ? path : "";
}

class WindowsDrop : public KdatTest {
protected:
    void SetUp() override {
        KdatTest::SetUp();
        ASSERT_FALSE(windowsKdat().empty()) << "KDAT_WINDOWS_KDAT_EXE names no program";
    }

    // kdat.exe in a window of its own, given `dropped` (scratch-relative) as
    // Explorer gives dropped files: as full Windows paths.
    RunResult drop(const std::vector<std::string>& dropped) const {
        std::vector<std::string> arguments = {"start", "/wait", "/unix", windowsKdat()};
        for (const std::string& name : dropped) arguments.push_back(windowsPath(name));
        return fixture::runProgram("/usr/bin/wine", arguments, {.workFolder = pathOf(""), .environment = kWineQuiet});
    }

    // kdat.exe as a script runs it, streams through pipes, with the same arguments.
    RunResult fromAScript(const std::vector<std::string>& dropped) const {
        std::vector<std::string> arguments = {windowsKdat()};
        for (const std::string& name : dropped) arguments.push_back(windowsPath(name));
        return fixture::runProgram("/usr/bin/wine", arguments, {.workFolder = pathOf(""), .environment = kWineQuiet});
    }

    std::string windowsPath(const std::string& relative) const { return windowsPathOfHost(pathOf(relative)); }

    // wine's drive Z: is the host's root folder.
    static std::string windowsPathOfHost(std::string path) {
        std::replace(path.begin(), path.end(), '/', '\\');
        return "Z:" + path;
    }

    inline static const std::vector<std::string> kWineQuiet = {"WINEDEBUG=-all", "LC_ALL=C.UTF-8"};
};

Files treeWithout(Files files, const std::vector<std::string>& names) {
    for (const std::string& name : names) files.erase(name);
    return files;
}

// One archive's tree, and another's, as a drop leaves them beside the archives.
TEST_F(WindowsDrop, EachDroppedArchiveGoesIntoANewFolderBesideItAndADoubleClickMakesNothing) {
    writeArchive({Entry("readme.txt", "read me"), Entry("models\\crate.bin", std::string(3000, 'c'), true)},
                 {}, "mods/mod.dat");
    writeArchive({Entry("one.txt", "1")}, {}, "mods/other.dat");
    writeBytes("This is not an archive.\r\n", "mods/notes.txt");
    writeBytes("the modder's own", "mods/mod/readme.txt");
    const Files before = tree({}, "mods");
    const Files modTree = {{"readme.txt", "read me"}, {"models", kFolder}, {"models/crate.bin", std::string(3000, 'c')}};

    // Run as a script runs it, a lone archive is no command: nothing is made, and nothing waits.
    const RunResult script = fromAScript({"mods/mod.dat"});
    EXPECT_EQ(script.status, 2) << describe(script);
    EXPECT_TRUE(script.err.starts_with("kdat: ")) << script.err;
    EXPECT_EQ(tree({}, "mods"), before);

    const RunResult dropped = drop({"mods/mod.dat", "mods/notes.txt", "mods/other.dat"});
    EXPECT_TRUE(dropped.exited);
    EXPECT_EQ(dropped.status, 2) << "a file that is no archive ends it as extract ends";
    Files after = tree({}, "mods");
    EXPECT_EQ(treeWithout(after, {"mod (2)", "mod (2)/readme.txt", "mod (2)/models", "mod (2)/models/crate.bin",
                                  "other", "other/one.txt"}),
              before)
        << "the folder that was there keeps its files, and the text file gets no folder";
    EXPECT_EQ(tree({}, "mods/mod (2)"), modTree);
    EXPECT_EQ(tree({}, "mods/other"), (Files{{"one.txt", "1"}}));

    const RunResult again = drop({"mods/mod.dat"});
    EXPECT_EQ(again.status, 0) << describe(again);
    EXPECT_EQ(tree({}, "mods/mod (3)"), modTree);

    const RunResult doubleClick = drop({});
    EXPECT_EQ(doubleClick.status, 2) << "shows how to use kdat, and ends once a key is pressed";
    EXPECT_EQ(tree({}, "mods").size(), after.size() + 4) << "only mod (3) and its files are new";
}

// The sample batch file of the zip, run by cmd with kdat.exe on PATH, on a
// folder whose name has a space: the sound archive is extracted into a
// folder named after it, the broken one is named, and the status says so.
TEST_F(WindowsDrop, TheSampleBatchFileExtractsEachSoundArchive) {
    writeArchive({Entry("readme.txt", "read me")}, {}, "my mods/good.dat");
    writeBytes(std::string("KDAT\0\0\0\0", 8), "my mods/short.dat");
    const std::string programFolder = windowsPathOfHost(fs::path(windowsKdat()).parent_path().string());
    const RunResult run = fixture::runProgram(
        "/usr/bin/wine", {"cmd", "/c", KDAT_SAMPLE_BATCH, windowsPath("my mods")},
        {.workFolder = pathOf(""), .environment = {"WINEDEBUG=-all", "LC_ALL=C.UTF-8", "WINEPATH=" + programFolder}});
    EXPECT_EQ(run.status, 1) << describe(run);
    EXPECT_EQ(run.out, "short.dat was not extracted: kdat test ended with 2\r\n");
    EXPECT_EQ(run.err, "kdat: short.dat: too short for a DAT header: 8 bytes\r\n");
    EXPECT_EQ(tree({"good.dat", "short.dat"}, "my mods"), (Files{{"good", kFolder}, {"good/readme.txt", "read me"}}));
}

}  // namespace
}  // namespace kdat_e2e
