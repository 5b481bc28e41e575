// kdat mount follows its archive: `update` renames a new archive over the
// mounted one, and within a second fresh opens, lookups and listings see the
// new tree and bytes, while a file held open keeps its old bytes; one line
// tells it. A path that comes to name no archive leaves the old tree served.
// An archive copied over in place, as `cp` does, fails its reads at once,
// old pages the kernel held too, and is served once whole, never a read
// mixing the two, even when `cp -p` leaves its length and time as they were;
// rewritten into no archive, it reads nothing until a good one comes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <string_view>
#include <thread>

#include "tests/e2e/kdat/kdat_mount_fixture.h"
#include "tests/support/noise.h"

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

const std::string kRewritingLine = ": being rewritten in place; its files read no more until it is whole";

// A file's bytes as a fresh open reads them; nothing when it cannot be read.
std::string readNow(const std::string& path) {
    try {
        return fixture::readFile(path);
    } catch (const std::exception&) {
        return {};
    }
}

int readError(int fd) {
    char byte = 0;
    errno = 0;
    return pread(fd, &byte, 1, 0) < 0 ? errno : 0;
}

std::uint64_t inodeOf(const std::string& path) {
    struct stat status = {};
    return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// A process reading a file of the mount over and over, a fresh open each
// time, in preads of 64 KiB: each gives a span of the old bytes, of the new,
// or EIO, and anything else is counted wrong.
class ReadingThrough {
public:
    ReadingThrough(std::string path, std::string oldBytes, std::string newBytes)
        : path_(std::move(path)), old_(std::move(oldBytes)), new_(std::move(newBytes)), thread_([this] { run(); }) {}
    ~ReadingThrough() { stop(); }

    void stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
    }
    int wrong() const { return wrong_; }
    int spans() const { return spans_; }

private:
    void run() {
        constexpr std::size_t kSpan = 64 * 1024;
        std::string bytes(kSpan, '\0');
        while (!stopping_) {
            const int fd = open(path_.c_str(), O_RDONLY);
            if (fd < 0) {
                ++wrong_;
                continue;
            }
            for (std::size_t at = 0;; at += kSpan) {
                const ssize_t got = pread(fd, bytes.data(), kSpan, static_cast<off_t>(at));
                if (got <= 0) {
                    if (got < 0 && errno != EIO) ++wrong_;
                    break;
                }
                const std::string_view span(bytes.data(), static_cast<std::size_t>(got));
                if (span != std::string_view(old_).substr(at, span.size()) &&
                    span != std::string_view(new_).substr(at, span.size()))
                    ++wrong_;
                ++spans_;
            }
            close(fd);
        }
    }

    std::string path_, old_, new_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> wrong_{0}, spans_{0};
    std::thread thread_;
};

struct CopyCase {
    const char* what;
    std::vector<std::string> layers;  // archives in load order, the last before the mount point
    std::string copiedOver;           // holds big.bin and gone.txt, then big.bin and new.txt
    std::string other;                // another layer's file, read all along; none alone
};

// `cp` over a layer: the same file, truncated and written again. Half
// written, it fails every read (a file held open before, whose pages the
// kernel held, too) and says why once; whole, it is served within a second
// of standing still, while a process reads through it all.
TEST_F(MountFollow, ACopyOverALayerFailsItsReadsUntilWholeThenIsServed) {
    const CopyCase cases[] = {
        {"one archive", {"test.dat"}, "test.dat", ""},
        {"a stack's top layer", {"base.dat", "mod.dat"}, "mod.dat", "other.txt"},
        {"a stack's bottom layer", {"base.dat", "mod.dat"}, "base.dat", "other.txt"},
    };
    const std::string oldBytes = fixture::noise(300000, 1), newBytes = fixture::noise(310000, 2);
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(pathOf(""));
        fs::create_directories(pathOf(""));
        for (const std::string& layer : c.layers) {
            if (layer == c.copiedOver) writeArchive({{"big.bin", oldBytes}, {"gone.txt", "gone"}}, {}, layer);
            else writeArchive({{"other.txt", "other"}}, {}, layer);
        }
        const std::string next = fixture::buildArchive({{"big.bin", newBytes}, {"new.txt", "new"}});
        writeBytes(next, "next.dat");
        std::vector<std::string> below(c.layers.begin(), c.layers.end() - 1);
        const auto serving = mount(c.layers.back(), below);
        const std::uint64_t inode = inodeOf(pathOf(c.copiedOver));
        ASSERT_EQ(readNow(mounted("big.bin")), oldBytes);
        const int held = open(mounted("big.bin").c_str(), O_RDONLY);
        ASSERT_GE(held, 0);
        EXPECT_EQ(readAt(held, oldBytes.size()), oldBytes);
        ReadingThrough reader(mounted("big.bin"), oldBytes, newBytes);

        writeBytes(next.substr(0, next.size() / 2), c.copiedOver);
        EXPECT_TRUE(eventually([&] { return readError(held) == EIO; }, kWithin));
        EXPECT_EQ(readNow(mounted("big.bin")), "");
        if (!c.other.empty()) {
            EXPECT_EQ(readNow(mounted(c.other)), "other");
        }

        const RunResult copied = fixture::runProgram("/bin/cp", {pathOf("next.dat"), pathOf(c.copiedOver)});
        ASSERT_EQ(copied.status, 0) << describe(copied);
        EXPECT_TRUE(eventually([&] { return readNow(mounted("big.bin")) == newBytes; }, kWithin));
        EXPECT_EQ(inodeOf(pathOf(c.copiedOver)), inode);
        EXPECT_EQ(readNow(mounted("new.txt")), "new");
        EXPECT_FALSE(fs::exists(mounted("gone.txt")));
        EXPECT_EQ(readError(held), EIO);
        close(held);
        reader.stop();
        EXPECT_EQ(reader.wrong(), 0);
        EXPECT_GT(reader.spans(), 0);

        EXPECT_EQ(serving->finish(), 0);
        EXPECT_EQ(errorLines(), (std::vector<std::string>{"kdat: " + c.copiedOver + kRewritingLine,
                                                          "kdat: " + c.copiedOver + ": replaced; the mount serves the new archive"}));
    }
}

// `cp -p` of an archive just as long, dated as the one it overwrites: the
// length and the modification time are as they were, the status-change
// time tells the change.
TEST_F(MountFollow, ACopyThatKeepsTheLengthAndSetsTheTimeBackIsServedToo) {
    const std::string archive = writeArchive({{"a.txt", "old!"}});
    writeArchive({{"a.txt", "new!"}}, {}, "next.dat");
    ASSERT_EQ(fs::file_size(pathOf("next.dat")), fs::file_size(pathOf(archive)));
    const auto serving = mount(archive);
    EXPECT_EQ(readNow(mounted("a.txt")), "old!");
    const RunResult dated = fixture::runProgram("/usr/bin/touch", {"-r", pathOf(archive), pathOf("next.dat")});
    ASSERT_EQ(dated.status, 0) << describe(dated);
    const RunResult copied = fixture::runProgram("/bin/cp", {"-p", pathOf("next.dat"), pathOf(archive)});
    ASSERT_EQ(copied.status, 0) << describe(copied);
    EXPECT_TRUE(eventually([&] { return readNow(mounted("a.txt")) == "new!"; }, kWithin));
    EXPECT_EQ(serving->finish(), 0);
    EXPECT_EQ(errorLines(), (std::vector<std::string>{"kdat: test.dat" + kRewritingLine, kReplacedLine}));
}

// Rewritten in place into no archive, or rewritten and then removed: the old
// bytes are gone, so nothing is read from the layer, told once it stays so,
// until a good archive comes.
TEST_F(MountFollow, AnArchiveRewrittenInPlaceIntoNoArchiveReadsNothingUntilAGoodOneComes) {
    const struct {
        const char* trouble;
        std::function<void(const std::string&)> make;
        std::string line;
    } cases[] = {
        {"text copied over it", [&](const std::string& path) { writeBytes("no archive at all", path); },
         "kdat: test.dat: rewritten in place into a file that is not a DAT archive; its files read no more until a "
         "good archive comes"},
        {"rewritten, then removed",
         [&](const std::string& path) {
             writeBytes("half an archive", path);
             ASSERT_TRUE(fs::remove(pathOf(path)));
         },
         "kdat: test.dat: rewritten in place, then removed; its files read no more until a good archive comes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trouble);
        const std::string archive = writeArchive({{"a.txt", "old"}});
        const auto serving = mount(archive);
        EXPECT_EQ(readNow(mounted("a.txt")), "old");
        c.make(archive);
        EXPECT_TRUE(eventually([&] { return errorLines().size() == 2; }, kWithin));
        EXPECT_EQ(readNow(mounted("a.txt")), "");
        EXPECT_EQ(listing(mountPoint_), std::vector<std::string>{"a.txt"});
        writeArchive({{"b.txt", "new"}}, {}, "next.dat");
        ASSERT_EQ(std::rename(pathOf("next.dat").c_str(), pathOf(archive).c_str()), 0);
        EXPECT_TRUE(eventually([&] { return fs::exists(mounted("b.txt")); }, kWithin));
        EXPECT_EQ(readNow(mounted("b.txt")), "new");
        EXPECT_EQ(serving->finish(), 0);
        EXPECT_EQ(errorLines(), (std::vector<std::string>{"kdat: test.dat" + kRewritingLine, c.line, kReplacedLine}));
    }
}

}  // namespace
}  // namespace kdat_e2e
