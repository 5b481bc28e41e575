// kdat extract onto a destination that refuses every write from some point
// on (full, or read-only): it tells the entry that met it, then stops, with
// one line for what it left untried, instead of one failure per entry. A
// run the destination plainly has no room for is refused before it starts;
// --force makes it run until the disk is full.
#include "tests/e2e/kdat/kdat_fixture.h"
#include "tests/support/fault_mounts.h"

namespace kdat_e2e {
namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;

class KdatFullDisk : public KdatTest {
protected:
    // A small entry, then a large one, then `after` small ones in a folder.
    void writeArchiveWithLargeSecond(std::size_t largeBytes, int after) const {
        std::vector<Entry> entries = {Entry("first.txt", "first"), Entry("zeros.bin", std::string(largeBytes, '\0'), true)};
        for (int i = 0; i < after; ++i) entries.emplace_back("after\\" + std::to_string(i) + ".txt", "after", i % 2 == 0);
        writeArchive(entries);
    }
};

// Nothing is written, and the next archive, which fits, is extracted.
TEST_F(KdatFullDisk, ExtractRefusesWhatTheDestinationHasNoRoomFor) {
    fixture::SmallDisk disk(folder_ / "small", 1 * MiB);
    if (!disk.available()) GTEST_SKIP() << disk.why();
    writeArchiveWithLargeSecond(2 * MiB, 40);
    writeArchive({Entry("other.txt", "other")}, {}, "other.dat");
    const RunResult run = kdat({"extract", "-C", "small/new", "test.dat", "other.dat"});
    EXPECT_EQ(run.status, 2) << describe(run);
    EXPECT_EQ(run.err,
              "kdat: test.dat: refused: extracting it would write 2.1M bytes where small/new has 1.0M bytes free; "
              "--force extracts it anyway\n");
    EXPECT_EQ(run.out, "x other.txt\nother.dat: 1 written, 0 skipped, 0 failed\n");
    EXPECT_TRUE(filesBelow("small") == (Files{{"new/other.txt", "other"}}));
}

// With --force, the run meets the full disk. The archives after it are not
// started either: their files would have nowhere to go. The entries read
// ahead are let go of.
TEST_F(KdatFullDisk, ExtractStopsWhenTheDestinationIsFull) {
    fixture::SmallDisk disk(folder_ / "small", 1 * MiB);
    if (!disk.available()) GTEST_SKIP() << disk.why();
    writeArchiveWithLargeSecond(2 * MiB, 40);
    writeArchive({Entry("other.txt", "other")}, {}, "other.dat");
    const RunResult run = kdat({"extract", "--force", "-j", "4", "-C", "small", "test.dat", "other.dat"});
    EXPECT_EQ(run.status, 1) << describe(run);
    EXPECT_EQ(run.err,
              "kdat: test.dat: #2 zeros.bin: cannot write zeros.bin: No space left on device\n"
              "kdat: test.dat: stopped after the destination ran out of space; 40 entries not tried, "
              "1 archive not started\n");
    EXPECT_EQ(run.out, "x first.txt\ntest.dat: 1 written, 0 skipped, 1 failed\n");
    EXPECT_TRUE(filesBelow("small") == (Files{{"first.txt", "first"}}));
}

TEST_F(KdatFullDisk, ExtractStopsWhenTheDestinationIsReadOnly) {
    fixture::SmallDisk disk(folder_ / "small", 1 * MiB);
    if (!disk.available()) GTEST_SKIP() << disk.why();
    ASSERT_TRUE(disk.makeReadOnly());
    writeArchiveWithLargeSecond(10, 3);
    const RunResult run = kdat({"extract", "-q", "-C", "small", "test.dat"});
    EXPECT_EQ(run.status, 1) << describe(run);
    EXPECT_EQ(run.err,
              "kdat: test.dat: #1 first.txt: cannot write first.txt: Read-only file system\n"
              "kdat: test.dat: stopped after finding the destination read-only; 4 entries not tried\n");
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(filesBelow("small").empty());
}

}  // namespace
}  // namespace kdat_e2e
