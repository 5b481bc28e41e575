// kdat mount follows its archive: `update` renames a new archive over the
// mounted one, and within a second fresh opens, lookups and listings see the
// new tree and bytes, while a file held open keeps its old bytes; one line
// tells it. A path that comes to name no archive leaves the old tree served;
// an archive changed in place is no replacement, and its reads fail.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "tests/e2e/kdat/kdat_mount_fixture.h"

namespace kdat_e2e {
namespace {

using MountFollow = KdatMount;

// Within the second a replacement is promised in, with room for a loaded machine.
constexpr auto kWithin = 3s;

std::string readAt(int fd, std::size_t length) {
    std::string bytes(length, '\0');
    const ssize_t got = pread(fd, bytes.data(), length, 0);
    bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return bytes;
}

// The names in a folder of the mount, as a fresh listing gives them.
std::vector<std::string> listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const std::string kReplacedLine = "kdat: test.dat: replaced; the mount serves the new archive";

// Everything the kernel might keep is asked for before the update: the
// bytes, the listings, a name that is missing, a folder's attributes.
TEST_F(MountFollow, AnUpdateIsServedWithinASecondWhileAFileHeldOpenKeepsItsBytes) {
    const std::string archive = writeArchive(
        {{"a.txt", "old a"}, {"gone.txt", "gone"}, {"dir\\b.txt", "old b"}, {"dir\\kept.txt", "kept"}});
    const auto serving = mount(archive);
    EXPECT_EQ(fixture::readFile(mounted("a.txt")), "old a");
    EXPECT_EQ(fixture::readFile(mounted("dir/b.txt")), "old b");
    EXPECT_EQ(listing(mountPoint_), (std::vector<std::string>{"a.txt", "dir", "gone.txt"}));
    EXPECT_EQ(listing(mounted("dir")), (std::vector<std::string>{"b.txt", "kept.txt"}));
    EXPECT_FALSE(fs::exists(mounted("new.txt")));
    const int held = open(mounted("a.txt").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);

    writeTree("work", {{"a.txt", "new bytes of a"}, {"new.txt", "new"}, {"dir/b.txt", "new b"}, {"dir/kept.txt", "kept"}});
    const RunResult updated = kdat({"update", "-q", "--delete", archive, "work"});
    ASSERT_EQ(updated.status, 0) << describe(updated);

    EXPECT_TRUE(eventually([&] { return fixture::readFile(mounted("a.txt")) == "new bytes of a"; }, kWithin))
        << fixture::readFile(mounted("a.txt"));
    EXPECT_EQ(fixture::readFile(mounted("dir/b.txt")), "new b");
    EXPECT_EQ(fixture::readFile(mounted("new.txt")), "new");
    EXPECT_EQ(listing(mountPoint_), (std::vector<std::string>{"a.txt", "dir", "new.txt"}));
    EXPECT_EQ(listing(mounted("dir")), (std::vector<std::string>{"b.txt", "kept.txt"}));
    EXPECT_FALSE(fs::exists(mounted("gone.txt")));
    EXPECT_EQ(fs::file_size(mounted("a.txt")), 14u);
    EXPECT_EQ(fs::last_write_time(mounted("dir")), fs::last_write_time(pathOf(archive)));
    EXPECT_EQ(readAt(held, 100), "old a");
    close(held);

    EXPECT_EQ(serving->finish(), 0);
    EXPECT_EQ(errorLines(), std::vector<std::string>{kReplacedLine});
}

// Updated twice, the second time while a file of the first replacement is open.
TEST_F(MountFollow, EachReplacementIsToldOnceAndServed) {
    const std::string archive = writeArchive({{"a.txt", "0"}});
    const auto serving = mount(archive);
    EXPECT_EQ(fixture::readFile(mounted("a.txt")), "0");
    std::vector<int> held;
    for (const std::string version : {"1", "2"}) {
        writeTree("work", {{"a.txt", version}});
        ASSERT_EQ(kdat({"update", "-q", archive, "work"}).status, 0);
        EXPECT_TRUE(eventually([&] { return fixture::readFile(mounted("a.txt")) == version; }, kWithin)) << version;
        held.push_back(open(mounted("a.txt").c_str(), O_RDONLY));
    }
    EXPECT_EQ(readAt(held.at(0), 10), "1");
    EXPECT_EQ(readAt(held.at(1), 10), "2");
    for (const int fd : held) close(fd);
    EXPECT_EQ(serving->finish(), 0);
    EXPECT_EQ(errorLines(), (std::vector<std::string>{kReplacedLine, kReplacedLine}));
}

// The path renamed over, or taken away: the old tree stays served, one line
// says so once it stays so, and a good archive later is taken.
TEST_F(MountFollow, APathThatNamesNoArchiveLeavesTheOldTreeServedUntilOneComes) {
    const struct {
        const char* trouble;
        std::function<void(const std::string&)> make;
        std::string line;
    } cases[] = {
        {"a text file", [&](const std::string& path) {
             writeBytes("no archive at all", "text");
             ASSERT_EQ(std::rename(pathOf("text").c_str(), pathOf(path).c_str()), 0);
         },
         "kdat: test.dat: replaced by a file that is not a DAT archive; the mount serves the old one"},
        {"nothing", [&](const std::string& path) { ASSERT_TRUE(fs::remove(pathOf(path))); },
         "kdat: test.dat: no longer there; the mount serves the old one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trouble);
        const std::string archive = writeArchive({{"a.txt", "old"}});
        const auto serving = mount(archive);
        c.make(archive);
        EXPECT_TRUE(eventually([&] { return !errorLines().empty(); }, kWithin));
        EXPECT_EQ(fixture::readFile(mounted("a.txt")), "old");
        EXPECT_EQ(listing(mountPoint_), std::vector<std::string>{"a.txt"});
        writeArchive({{"b.txt", "new"}}, {}, "next.dat");
        ASSERT_EQ(std::rename(pathOf("next.dat").c_str(), pathOf(archive).c_str()), 0);
        EXPECT_TRUE(eventually([&] { return fs::exists(mounted("b.txt")); }, kWithin));
        EXPECT_EQ(fixture::readFile(mounted("b.txt")), "new");
        EXPECT_FALSE(fs::exists(mounted("a.txt")));
        EXPECT_EQ(serving->finish(), 0);
        EXPECT_EQ(errorLines(), (std::vector<std::string>{c.line, kReplacedLine}));
    }
}

// Rewritten where it stands, as `cp` over it does: the same file, so no
// replacement; its reads fail, told once, and the watcher leaves it so.
TEST_F(MountFollow, AnArchiveRewrittenInPlaceIsNoReplacementAndItsReadsFail) {
    const std::string archive = writeArchive({{"a.txt", "old"}, {"b.txt", "never read before"}});
    const auto serving = mount(archive);
    EXPECT_EQ(fixture::readFile(mounted("a.txt")), "old");
    fixture::writeFile(pathOf(archive), fixture::buildArchive({{"b.txt", "other bytes, longer"}, {"c.txt", "c"}}));
    std::this_thread::sleep_for(600ms);  // a few of the watcher's looks
    errno = 0;
    const int fd = open(mounted("b.txt").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char byte = 0;
    EXPECT_LT(pread(fd, &byte, 1, 0), 0);
    EXPECT_EQ(errno, EIO);
    close(fd);
    EXPECT_FALSE(fs::exists(mounted("c.txt")));
    EXPECT_EQ(serving->finish(), 0);
    EXPECT_EQ(errorLines(), std::vector<std::string>{
                                "kdat: test.dat: the archive changed since it was mounted; its entries read no more"});
}

}  // namespace
}  // namespace kdat_e2e
