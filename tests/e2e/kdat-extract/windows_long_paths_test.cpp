// kdat-extract.exe on paths past Windows' MAX_PATH of 260 characters, up to
// its own 512-byte buffers: the archive's path, and the folders it makes
// beneath the archive's folder. wine takes plain paths of any length, so
// what these runs show is that the program keeps no path in a place Windows
// limits (its current folder); the layout test shows that its file calls
// get the "\\?\" form that Windows needs past MAX_PATH.
#include <filesystem>

#include "tests/e2e/kdat-extract/windows_fixture.h"

namespace e2e {
namespace {

class WindowsLongPaths : public WindowsProgram {
protected:
    // Folders of 20 characters beneath the scratch folder, until its Windows
    // path is 400 characters or more: entries two folders down still fit
    // the program's buffers, and one name can reach their very end.
    std::string makeDeepFolder() {
        std::string deep;
        for (int i = 0; windowsPath(deep).size() < 400; ++i) deep += (deep.empty() ? "" : "\\") + std::string(17, 'd') + std::to_string(100 + i);
        std::filesystem::create_directories(folder_ / slashed(deep));
        return deep;
    }

    static std::string slashed(std::string path) {
        std::replace(path.begin(), path.end(), '\\', '/');
        return path;
    }
};

// The folder of the third entry is 511 characters, the most the program's
// buffer holds; the fourth entry's would be 512, and is refused as any
// folder past the buffer is, ending the run.
TEST_F(WindowsLongPaths, ExtractsBeneathAnArchiveFarPastMaxPathUpToItsBuffers) {
    const std::string deep = makeDeepFolder();
    const std::size_t length = windowsPath(deep).size();
    ASSERT_GE(length, 400u);
    ASSERT_LE(length, 420u);
    const std::string fits = "fit\\" + std::string(506 - length, 'f');
    const std::string tooLong = "far\\" + std::string(507 - length, 'f');
    const std::vector<fixture::Entry> entries = {{"readme.txt", "read me"},
                                                 {"models\\props\\crate.bin", std::string(3000, 'c'), true},
                                                 {fits + "\\x.bin", "at the edge"},
                                                 {tooLong + "\\x.bin", "past it"}};
    writeArchive(entries, {}, slashed(deep) + "/test.dat");
    ASSERT_EQ(windowsPath(deep + "\\" + fits).size(), 511u);

    // The archive's path as given and relative with ".." in it: the
    // folders go beside the archive and show from the drive letter on.
    const std::string paths[] = {windowsPath(deep + "\\test.dat"), deep + "\\..\\" + deep.substr(deep.rfind('\\') + 1) + "\\test.dat"};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        std::filesystem::remove_all(folder_ / slashed(deep) / "models");
        std::filesystem::remove_all(folder_ / slashed(deep) / "fit");
        std::filesystem::remove_all(folder_ / slashed(deep) / "far");
        auto session = start(path, entries);
        typeAndExpectTheEnd(*session, " ",
                            writingLine(0, entries[0]) + windowsMadeLine(deep + "\\models") +
                                windowsMadeLine(deep + "\\models\\props") + writingLine(1, entries[1]) +
                                windowsMadeLine(deep + "\\fit") + windowsMadeLine(deep + "\\" + fits) +
                                writingLine(2, entries[2]) + windowsMadeLine(deep + "\\far") + writingLine(3, entries[3]) +
                                "ERROR : Unable to Open Specified File " + tooLong + "\\x.bin\n");
        const std::filesystem::path top = folder_ / slashed(deep);
        EXPECT_EQ(fixture::readFile((top / "readme.txt").string()), "read me");
        EXPECT_EQ(fixture::readFile((top / "models/props/crate.bin").string()), std::string(3000, 'c'));
        EXPECT_EQ(fixture::readFile((top / slashed(fits) / "x.bin").string()), "at the edge");
        EXPECT_TRUE(std::filesystem::is_empty(top / "far"));
    }
}

}  // namespace
}  // namespace e2e
