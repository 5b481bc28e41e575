// kdat.exe's stat cache: kept in %LOCALAPPDATA%\kdat, and never trusted for
// a file whose bytes changed, whatever its last write time says: NTFS's
// change time, which SetFileTime cannot set back, tells it.
#include <chrono>
#include <set>

#include "tests/e2e/kdat/windows_kdat_fixture.h"

namespace kdat_e2e {
namespace {

using namespace std::chrono_literals;

// Wine gives %LOCALAPPDATA% from its own prefix, whatever the environment says.
fs::path wineCacheFolder() {
    // Asks wine's cmd for %LOCALAPPDATA%, drops the carriage return cmd ends its line with, and
    // turns the Windows path into a Unix one with winepath; WINEDEBUG=-all keeps wine's messages
    // out.
    const RunResult local = fixture::runProgram(
        "/bin/sh", {"-c", "winepath -u \"$(wine cmd /c echo %LOCALAPPDATA% | tr -d '\\r')\""},
        {.environment = {"WINEDEBUG=-all"}});
    std::string path = local.out;
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    return fs::path(path) / "kdat";
}

// Only files ending in .stat count, and a folder that does not exist yet gives an empty set.
std::set<fs::path> cacheFilesIn(const fs::path& folder) {
    std::set<fs::path> files;
    if (fs::is_directory(folder))
        for (const auto& item : fs::directory_iterator(folder))
            if (item.path().extension() == ".stat") files.insert(item.path());
    return files;
}

TEST_F(WindowsKdat, TheStatCacheNeverHidesAChangedFile) {
    writeTree("tree", {{"a.txt", "abba"}, {"b.txt", "keep"}});
    ASSERT_EQ(kdat({"create", "-q", "game.dat", "-C", "tree", "."}).status, 0);
    for (const char* old : {"tree/a.txt", "tree/b.txt", "game.dat"})
        fs::last_write_time(pathOf(old), fs::file_time_type::clock::now() - 1h);
    const fs::path cacheFolder = wineCacheFolder();
    ASSERT_FALSE(cacheFolder.empty());
    // Cache files left by earlier runs are noted, so that only the one this test makes is counted
    // and later removed.
    const std::set<fs::path> before = cacheFilesIn(cacheFolder);

    const std::vector<std::string> diff = {"diff", windowsPath("game.dat"), windowsPath("tree")};
    const RunResult first = windowsRun(diff);
    EXPECT_EQ(first.status, 0) << describe(first);
    std::set<fs::path> made = cacheFilesIn(cacheFolder);
    for (const fs::path& old : before) made.erase(old);
    EXPECT_EQ(made.size(), 1u) << "a cache file for game.dat in " << cacheFolder;
    // A second run over unchanged files, with the cache entry now there to be used.
    EXPECT_EQ(windowsRun(diff).status, 0) << "trusted, and still the same";

    // The new bytes have the old length and the old write time is put back, so size and write time
    // both look as before; diff must still see the change and end with 1.
    const fs::file_time_type time = fs::last_write_time(pathOf("tree/a.txt"));
    fixture::writeFile(pathOf("tree/a.txt"), "baab");
    fs::last_write_time(pathOf("tree/a.txt"), time);
    const RunResult changed = windowsRun(diff);
    EXPECT_EQ(changed.status, 1) << describe(changed);
    EXPECT_EQ(changed.out, "M a.txt\r\n");
    // -n is a dry run: a.txt counts as replaced and b.txt as kept, and nothing is written.
    const RunResult update = windowsRun({"update", "-n", windowsPath("game.dat"), "-C", windowsPath("tree"), "."});
    EXPECT_EQ(update.out, "M a.txt\r\n" + windowsPath("game.dat") +
                              ": 1 kept, 1 replaced, 0 added, 0 deleted (dry run, nothing written)\r\n")
        << describe(update);
    // Removes only the cache file this test made, leaving those that were there before.
    for (const fs::path& file : made) fs::remove(file);
}

}  // namespace
}  // namespace kdat_e2e
