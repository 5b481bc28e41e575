// The stat cache of kdat update and kdat diff never changes what they tell:
// whatever was done to the files, the archive or the cache since it was
// written, every run gives exactly what --checksum, which reads every
// file, gives; only the time may differ. And it is what spares the
// reading: a record that vouches for a file is believed.
#include <chrono>
#include <filesystem>

#include "comparison/stat_cache.h"
#include "tests/e2e/kdat/kdat_fixture.h"

namespace kdat_e2e {
namespace {

using namespace std::chrono_literals;

const std::vector<Entry> kEntries = {Entry("a.txt", "abba"), Entry("sub\\b.txt", "keep"), Entry("c.txt", "same")};
const Files kTree = {{"a.txt", "abba"}, {"sub/b.txt", "keep"}, {"c.txt", "same"}};

class StatCacheTrust : public KdatTest {
protected:
    void SetUp() override {
        KdatTest::SetUp();
        writeArchive(kEntries, {}, "game.dat");
        writeTree("tree", kTree);
        for (const auto& [path, bytes] : kTree) ageFile("tree/" + path);
        ageFile("game.dat");
    }

    RunResult run(const std::vector<std::string>& arguments) const {
        return fixture::runProgram(fixture::kdatPath(), arguments,
                                   {.workFolder = pathOf(""), .environment = {"XDG_CACHE_HOME=" + pathOf(cacheHome)}});
    }

    // Written an hour ago: old enough for the cache to trust.
    void ageFile(const std::string& relative) const {
        fs::last_write_time(pathOf(relative), fs::file_time_type::clock::now() - 1h);
    }

    // New bytes of the same size, the file's time set back to what it was.
    void rewriteKeepingTime(const std::string& relative, const std::string& bytes) const {
        const fs::file_time_type before = fs::last_write_time(pathOf(relative));
        fixture::writeFile(pathOf(relative), bytes);
        fs::last_write_time(pathOf(relative), before);
    }

    // A diff that records every file as equal to its entry.
    void warmCache(const std::string& archive = "game.dat") const {
        const RunResult warm = run({"diff", archive, "tree"});
        ASSERT_EQ(warm.status, 0) << describe(warm);
    }

    std::vector<fs::path> cacheFiles() const {
        std::vector<fs::path> files;
        for (const auto& item : fs::directory_iterator(pathOf(cacheHome + "/kdat"))) files.push_back(item.path());
        return files;
    }

    // diff and update -n of game.dat and the tree tell `expected` changes,
    // with what -c tells, line for line and status for status.
    void expectAsChecksum(const std::string& expectedDiff, const std::string& expectedUpdate) const {
        const RunResult diff = run({"diff", "game.dat", "tree"});
        const RunResult update = run({"update", "-n", "game.dat", "-C", "tree", "."});
        const RunResult diffReading = run({"diff", "-c", "game.dat", "tree"});
        const RunResult updateReading = run({"update", "-n", "--checksum", "game.dat", "-C", "tree", "."});
        EXPECT_EQ(diffReading.out, expectedDiff) << describe(diffReading);
        EXPECT_EQ(updateReading.out, expectedUpdate) << describe(updateReading);
        for (const auto& [cached, reading] : {std::pair(&diff, &diffReading), std::pair(&update, &updateReading)}) {
            EXPECT_EQ(cached->out, reading->out);
            EXPECT_EQ(cached->err, reading->err);
            EXPECT_EQ(cached->status, reading->status);
        }
    }

    std::string cacheHome = "cache";
};

constexpr char kUnchangedUpdate[] = "game.dat: 3 kept, 0 replaced, 0 added, 0 deleted (dry run, nothing written)\n";
constexpr char kChangedUpdate[] = "M a.txt\ngame.dat: 2 kept, 1 replaced, 0 added, 0 deleted (dry run, nothing written)\n";

// A record that vouches for a.txt as it stands now, written as a run
// would, though a.txt no longer holds its entry's bytes: kdat believes it
// and reads nothing of a.txt, which only a forged record can show. -c
// reads every file and sees the change.
TEST_F(StatCacheTrust, ARecordThatVouchesForAFileSparesItsReading) {
    warmCache();
    rewriteKeepingTime("tree/a.txt", "baab");
    StatCacheFile file = openStatCache(pathOf("game.dat"), pathOf(cacheHome + "/kdat"));
    ASSERT_EQ(file.cache.size(), 3u) << "the warm cache holds every entry";
    const Record a = recordsOf(fixture::readFile(pathOf("game.dat"))).front();
    const StatRecord vouching{{"a.txt", a.offset, a.size, a.packedSize},
                              platform::fileStatus(pathOf("tree/a.txt")),
                              nanosecondsNow()};
    saveStatCache(file, stampNow(file), {vouching});

    EXPECT_EQ(run({"diff", "game.dat", "tree"}).status, 0);
    EXPECT_EQ(run({"update", "-n", "game.dat", "-C", "tree", "."}).out, kUnchangedUpdate);
    EXPECT_EQ(run({"diff", "-c", "game.dat", "tree"}).out, "M a.txt\n");
}

TEST_F(StatCacheTrust, AnUnchangedTreeIsUnchangedWithAWarmCache) {
    warmCache();
    ASSERT_EQ(cacheFiles().size(), 1u);
    expectAsChecksum("", kUnchangedUpdate);
}

// Written in the same second as the record, with the same size and time:
// only the rule for racily clean files, and the change time, tell it.
TEST_F(StatCacheTrust, AFileChangedJustAfterItsRecordIsRead) {
    fixture::writeFile(pathOf("tree/a.txt"), "abba");
    warmCache();
    rewriteKeepingTime("tree/a.txt", "baab");
    expectAsChecksum("M a.txt\n", kChangedUpdate);
}

TEST_F(StatCacheTrust, AFileWhoseTimeWasSetBackIsRead) {
    warmCache();
    rewriteKeepingTime("tree/a.txt", "baab");  // same size: the change time differs
    expectAsChecksum("M a.txt\n", kChangedUpdate);
    rewriteKeepingTime("tree/a.txt", "abbab");  // and a size that differs
    expectAsChecksum("M a.txt\n", kChangedUpdate);
}

// Another archive renamed over the first: the same name, size and time,
// entries of the same sizes at the same places, other bytes.
TEST_F(StatCacheTrust, AnArchiveReplacedUnderTheSameNameTrustsNothing) {
    warmCache();
    const fs::file_time_type time = fs::last_write_time(pathOf("game.dat"));
    writeArchive({Entry("a.txt", "baab"), Entry("sub\\b.txt", "keep"), Entry("c.txt", "same")}, {}, "other.dat");
    fs::last_write_time(pathOf("other.dat"), time);
    fs::rename(pathOf("other.dat"), pathOf("game.dat"));
    expectAsChecksum("M a.txt\n", kChangedUpdate);
}

// The cache of another archive of the same size and time, whose entries
// the tree matches, put where game.dat's cache belongs.
TEST_F(StatCacheTrust, AnotherArchivesCacheTrustsNothing) {
    warmCache();
    const fs::path ownCache = cacheFiles().front();
    writeArchive({Entry("a.txt", "abba"), Entry("sub\\b.txt", "keep"), Entry("c.txt", "same")}, {}, "patch.dat");
    fs::last_write_time(pathOf("patch.dat"), fs::last_write_time(pathOf("game.dat")));
    writeArchive({Entry("a.txt", "baab"), Entry("sub\\b.txt", "keep"), Entry("c.txt", "same")}, {}, "game.dat");
    fs::last_write_time(pathOf("game.dat"), fs::last_write_time(pathOf("patch.dat")));
    fs::remove(ownCache);
    warmCache("patch.dat");
    const std::vector<fs::path> files = cacheFiles();
    ASSERT_EQ(files.size(), 1u);
    fs::rename(files.front(), ownCache);
    expectAsChecksum("M a.txt\n", kChangedUpdate);
}

TEST_F(StatCacheTrust, ADamagedCacheTrustsNothing) {
    struct Damage {
        const char* what;
        void (*apply)(std::string& bytes);
    };
    const Damage damages[] = {
        {"truncated", [](std::string& bytes) { bytes.resize(bytes.size() / 2); }},
        {"a byte flipped", [](std::string& bytes) { bytes[bytes.size() / 2] ^= 0x40; }},
        {"emptied", [](std::string& bytes) { bytes.clear(); }},
        {"not ours", [](std::string& bytes) { bytes.assign(300, 'x'); }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        fixture::writeFile(pathOf("tree/a.txt"), "abba");
        ageFile("tree/a.txt");
        warmCache();
        const fs::path file = cacheFiles().front();
        std::string bytes = fixture::readFile(file.string());
        damage.apply(bytes);
        fixture::writeFile(file.string(), bytes);
        rewriteKeepingTime("tree/a.txt", "baab");
        expectAsChecksum("M a.txt\n", kChangedUpdate);
        fs::remove_all(pathOf(cacheHome));
    }
}

// A cache folder that cannot be made (its parent is a file): nothing is
// remembered, nothing is told, and update still writes the archive.
TEST_F(StatCacheTrust, AnUnwritableCacheChangesNothing) {
    cacheHome = "not-a-folder";
    fixture::writeFile(pathOf(cacheHome), "a file");
    warmCache();
    rewriteKeepingTime("tree/a.txt", "baab");
    expectAsChecksum("M a.txt\n", kChangedUpdate);
    const RunResult update = run({"update", "game.dat", "-C", "tree", "."});
    EXPECT_EQ(update.status, 0) << describe(update);
    EXPECT_EQ(update.err, "");
    EXPECT_EQ(run({"cat", "game.dat", "a.txt"}).out, "baab");
}

// After an update that rewrote the archive, the kept entries' records
// follow them; a file changed afterwards is still read.
TEST_F(StatCacheTrust, RecordsFollowAnArchiveUpdateRewrote) {
    warmCache();
    fixture::writeFile(pathOf("tree/c.txt"), "diff");
    ageFile("tree/c.txt");
    const RunResult update = run({"update", "game.dat", "-C", "tree", "."});
    ASSERT_EQ(update.out, "M c.txt\ngame.dat: 2 kept, 1 replaced, 0 added, 0 deleted\n") << describe(update);
    rewriteKeepingTime("tree/sub/b.txt", "peek");
    expectAsChecksum("M sub\\b.txt\n",
                     "M sub\\b.txt\ngame.dat: 2 kept, 1 replaced, 0 added, 0 deleted (dry run, nothing written)\n");
}

}  // namespace
}  // namespace kdat_e2e
