// The stat cache's trust: a file is taken as equal to its entry unread only
// when the archive, the entry's record and every field of the file's
// status are as recorded, and the file was written well before the record;
// a damaged or foreign cache file trusts nothing. The clock and the
// statuses are made here, so every case is exact.
#include "comparison/stat_cache.h"
#include "tests/support/directory_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Times are nanosecond counts, and kRecordedAt is when the cache's records were made. Every status
// below is measured against it.
constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kRecordedAt = 1'700'000'000 * kSecond;

using fixture::directoryRecord;

// The change time is set equal to the modified time, and the volume is always 7. The last field is
// true, so a value-initialised status, whose fields are zero or false, differs from any status
// made here.
platform::FileStatus statusOf(std::uint64_t size, std::int64_t modified, std::uint64_t index) {
    return {size, modified, modified, 7, index, true};
}

// What was recorded, and what a later run finds.
struct Scene {
    // The archive was last written an hour before the record. The entry's offset, size and packed
    // size are 16, 5 and 4. The file is 5 bytes, matching the entry's size, and was written a
    // minute before the record.
    ArchiveStamp archiveThen{"/games/k/game.dat", statusOf(4096, kRecordedAt - 3600 * kSecond, 11)};
    // The later run starts out seeing exactly what was recorded, so each case changes only the
    // "now" or "then" fields it is about.
    ArchiveStamp archiveNow = archiveThen;
    EntryRecord entryThen{"textures\\wall.tga", 16, 5, 4};
    EntryRecord entryNow = entryThen;
    platform::FileStatus fileThen = statusOf(5, kRecordedAt - 60 * kSecond, 42);
    platform::FileStatus fileNow = fileThen;
    // When set, this is applied to the encoded cache bytes before they are decoded. Left null, the
    // bytes pass through untouched.
    void (*mangle)(std::string& bytes) = nullptr;
};

struct TrustCase {
    const char* what;
    void (*change)(Scene&);
    bool trusted;
};

// Builds a cache file that is sound in every way except that its archive path differs. It is
// decoded against a scene's archive, so only the path stored inside the file can make it refuse.
std::string otherArchivesFile(const Scene& scene) {
    ArchiveStamp other = scene.archiveThen;
    other.path = "/games/k/patch.dat";  // the same size, times and all
    return encodeStatCache(other, {{scene.entryThen, scene.fileThen, kRecordedAt}}, 10);
}

// The two margin cases pin the boundary. A file modified at kRecordedAt - kRacyMargin - 1 is
// trusted, while one modified at kRecordedAt - kRacyMargin is not. Both "then" and "now" move
// together, so only the time relative to the record differs.
const TrustCase kTrustCases[] = {
    {"everything as recorded, written long before", [](Scene&) {}, true},
    {"written just past the margin before the record", [](Scene& s) { s.fileThen.modified = s.fileNow.modified = kRecordedAt - kRacyMargin - 1; }, true},
    {"written within the margin before the record (racy)", [](Scene& s) { s.fileThen.modified = s.fileNow.modified = kRecordedAt - kRacyMargin; }, false},
    {"written after the record began (racy)", [](Scene& s) { s.fileThen.modified = s.fileNow.modified = kRecordedAt + 1; }, false},
    {"file size differs", [](Scene& s) { s.fileNow.size = 6; }, false},
    {"file time set back", [](Scene& s) { s.fileNow.modified -= kSecond; }, false},
    {"file change time differs", [](Scene& s) { s.fileNow.changed += 1; }, false},
    {"file index differs", [](Scene& s) { s.fileNow.index = 43; }, false},
    {"file volume differs", [](Scene& s) { s.fileNow.volume = 8; }, false},
    {"file cannot be looked at", [](Scene& s) { s.fileNow = {}; }, false},
    {"archive path differs", [](Scene& s) { s.archiveNow.path = "/games/k/other.dat"; }, false},
    {"archive size differs", [](Scene& s) { s.archiveNow.status.size = 4097; }, false},
    {"archive time differs", [](Scene& s) { s.archiveNow.status.modified += 1; }, false},
    {"archive index differs (replaced)", [](Scene& s) { s.archiveNow.status.index = 12; }, false},
    {"archive cannot be looked at", [](Scene& s) { s.archiveNow.status = {}; }, false},
    {"entry offset differs", [](Scene& s) { s.entryNow.offset = 17; }, false},
    {"entry size differs", [](Scene& s) { s.entryNow.size = 6; }, false},
    {"entry packed size differs", [](Scene& s) { s.entryNow.packedSize = 5; }, false},
    {"entry name differs", [](Scene& s) { s.entryNow.name = "textures\\floor.tga"; }, false},
    {"a byte of the file damaged", [](Scene& s) { s.mangle = [](std::string& b) { b[b.size() / 2] ^= 1; }; }, false},
    {"the file truncated", [](Scene& s) { s.mangle = [](std::string& b) { b.resize(b.size() - 1); }; }, false},
    {"the file cut after its header", [](Scene& s) { s.mangle = [](std::string& b) { b.resize(8); }; }, false},
    {"the file empty", [](Scene& s) { s.mangle = [](std::string& b) { b.clear(); }; }, false},
    {"the file another archive's, of the same size",
     [](Scene& s) { s.mangle = [](std::string& b) { b = otherArchivesFile(Scene{}); }; }, false},
};

// Each case gets a fresh Scene. The "then" state is encoded with a bound of 10 records, mangled if
// the case asks for it, and decoded against the "now" archive. Trust means trusted() returns a
// non-null record.
TEST(StatCache, TrustsOnlyWhatIsAsRecorded) {
    for (const TrustCase& test : kTrustCases) {
        Scene scene;
        test.change(scene);
        std::string bytes = encodeStatCache(scene.archiveThen, {{scene.entryThen, scene.fileThen, kRecordedAt}}, 10);
        if (scene.mangle) scene.mangle(bytes);
        const StatCache cache = decodeStatCache(bytes, scene.archiveNow);
        EXPECT_EQ(cache.trusted(scene.entryNow, scene.fileNow) != nullptr, test.trusted) << test.what;
    }
}

TEST(StatCache, KeepsTheNewestRecordsWithinItsBound) {
    const ArchiveStamp archive{"/a.dat", statusOf(100, kSecond, 1)};
    std::vector<StatRecord> records;
    // Record i is dated kRecordedAt plus i seconds for even i and minus i seconds for odd i. That
    // gives 0, -1, +2, -3 and +4 seconds, so the three newest are records 0, 2 and 4. Distinct
    // offsets and indexes keep the records apart.
    for (int i = 0; i < 5; ++i) {
        const std::string name = "f" + std::to_string(i);
        records.push_back({{name, 16u + static_cast<std::uint32_t>(i), 1, 0}, statusOf(1, kSecond, 100u + i),
                           kRecordedAt + (i % 2 == 0 ? i : -i) * kSecond});
    }
    const StatCache cache = decodeStatCache(encodeStatCache(archive, records, 3), archive);
    ASSERT_EQ(cache.size(), 3u);
    for (const int kept : {0, 2, 4}) EXPECT_NE(cache.madeFor(records[kept].entry), nullptr) << kept;
}

// A run notes what it matched; its records follow each entry into the new
// directory, carry over what it did not look at, and drop what it replaced.
TEST(StatCache, RunRecordsFollowTheEntriesIntoTheNewDirectory) {
    const std::vector<DirectoryEntry> before = {directoryRecord("kept.txt", 16, 5, 0), directoryRecord("unread.txt", 21, 3, 0),
                                                directoryRecord("replaced.txt", 24, 4, 0), directoryRecord("trusted.txt", 28, 2, 0)};
    const platform::FileStatus old = statusOf(3, kSecond, 9);
    const StatCache previous({{recordOf(before[1]), old, kRecordedAt - 100 * kSecond},
                              {recordOf(before[2]), statusOf(4, kSecond, 10), kRecordedAt - 100 * kSecond},
                              {recordOf(before[3]), statusOf(2, kSecond, 11), kRecordedAt - 100 * kSecond}});
    // The final true lets trust() succeed. The checksum test below passes false instead.
    StatRun run(previous, before.size(), kRecordedAt, true);
    // Entry 0 had no previous record. Noting it as matched gives it one dated at this run's time.
    run.matched(0, statusOf(5, kSecond, 8));
    EXPECT_TRUE(run.trust(3, before[3], statusOf(2, kSecond, 11)));
    // The modified time has moved, so trust fails and entry 2's old record is dropped.
    EXPECT_FALSE(run.trust(2, before[2], statusOf(4, 2 * kSecond, 10)));

    // replaced.txt changed size, and trusted.txt moved from offset 28 to 30. added.txt is new.
    const std::vector<DirectoryEntry> now = {directoryRecord("kept.txt", 16, 5, 0), directoryRecord("unread.txt", 21, 3, 0),
                                             directoryRecord("replaced.txt", 24, 6, 0), directoryRecord("trusted.txt", 30, 2, 0),
                                             directoryRecord("added.txt", 32, 1, 0)};
    // Each new entry is mapped to its position in "before", with kNoEntry meaning it has no
    // counterpart. replaced.txt and added.txt therefore inherit nothing.
    const StatCache after(run.records(now, {0, 1, StatRun::kNoEntry, 3, StatRun::kNoEntry}, before));
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after.madeFor(recordOf(now[0]))->recordedAt, kRecordedAt);
    EXPECT_EQ(after.madeFor(recordOf(now[1]))->file, old);
    // The trusted record is found under the moved entry's new offset, and it keeps its original
    // date.
    EXPECT_EQ(after.madeFor(recordOf(now[3]))->recordedAt, kRecordedAt - 100 * kSecond);
    EXPECT_EQ(after.madeFor(recordOf(now[2])), nullptr);
}

// A file read and found different keeps no record of the time it matched,
// whatever its status: only what was seen to match is remembered.
TEST(StatCache, AFileFoundDifferentLosesItsRecord) {
    const std::vector<DirectoryEntry> directory = {directoryRecord("edited.txt", 16, 2, 0), directoryRecord("elsewhere.txt", 18, 2, 0)};
    const StatCache previous({{recordOf(directory[0]), statusOf(2, kSecond, 5), kRecordedAt - 100 * kSecond},
                              {recordOf(directory[1]), statusOf(2, kSecond, 6), kRecordedAt - 100 * kSecond}});
    StatRun run(previous, directory.size(), kRecordedAt, true);
    EXPECT_FALSE(run.trust(0, directory[0], statusOf(2, 3 * kSecond, 5)));
    // The directory is unchanged, so the one-argument form is used.
    const StatCache after(run.records(directory));
    EXPECT_EQ(after.madeFor(recordOf(directory[0])), nullptr);
    EXPECT_NE(after.madeFor(recordOf(directory[1])), nullptr) << "not looked at: its record stays";
}

TEST(StatCache, ChecksumTrustsNothingButStillRecords) {
    const DirectoryEntry entry = directoryRecord("a.txt", 16, 2, 0);
    const platform::FileStatus status = statusOf(2, kSecond, 5);
    const StatCache previous({{recordOf(entry), status, kRecordedAt}});
    // The run is one second after the previous record and has trust switched off. A status that
    // matches its record is still not trusted.
    StatRun run(previous, 1, kRecordedAt + kSecond, false);
    EXPECT_FALSE(run.trust(0, entry, status));
    run.matched(0, status);
    const std::vector<DirectoryEntry> directory = {entry};
    ASSERT_EQ(run.records(directory).size(), 1u);
    // records() is called a second time here, and the test checks that second result. The matched
    // record carries this run's time, not the older one.
    EXPECT_EQ(run.records(directory).front().recordedAt, kRecordedAt + kSecond);
}

}  // namespace
