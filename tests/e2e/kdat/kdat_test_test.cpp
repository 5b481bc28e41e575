// kdat test: every entry checked, each problem on its own line, a count per
// archive, and nothing written.
#include "tests/e2e/kdat/kdat_fixture.h"
#include "tests/support/noise.h"

namespace kdat_e2e {
namespace {

using TestCommand = KdatTest;

TEST_F(TestCommand, ReportsTheFirstProblemOfEachEntryInOrder) {
    Entry unsafeAndPastEnd("..\\up.txt", "up");
    unsafeAndPastEnd.size = 9999;  // the name is checked before the payload
    Entry pastEndAndCorrupt("broken.bin", "whatever", true);
    pastEndAndCorrupt.payload = "not a stream";
    pastEndAndCorrupt.packedSize = 9999;
    Entry corrupt("corrupt.bin", "whatever", true);
    corrupt.payload = "not a stream";
    writeArchive(
        {Entry("fine.txt", "fine"), unsafeAndPastEnd, pastEndAndCorrupt, corrupt, Entry("fine.z", "fine", true)});
    const RunResult run = kdat({"test", "test.dat"});
    EXPECT_EQ(run.status, 1) << describe(run);
    EXPECT_EQ(run.out, "test.dat: 5 entries, 3 problems\n");
    EXPECT_EQ(run.err,
              "kdat: test.dat: #2 ..\\up.txt: unsafe name\n"
              "kdat: test.dat: #3 broken.bin: payload reaches past the end of the file\n"
              "kdat: test.dat: #4 corrupt.bin: compressed data is corrupt\n");
    EXPECT_EQ(tree(), (std::map<std::string, std::string>{}));
}

TEST_F(TestCommand, QuietLeavesOnlyTheProblems) {
    Entry corrupt("corrupt.bin", "whatever", true);
    corrupt.payload = "not a stream";
    writeArchive({Entry("one.txt", "1")}, {}, "sound.dat");
    writeArchive({corrupt}, {}, "bad.dat");
    for (const std::string quiet : {"-q", "--quiet"}) {
        SCOPED_TRACE(quiet);
        const RunResult sound = kdat({"test", quiet, "sound.dat"});
        EXPECT_EQ(sound.status, 0) << describe(sound);
        EXPECT_EQ(sound.out, "");
        EXPECT_EQ(sound.err, "");
        const RunResult bad = kdat({"test", quiet, "sound.dat", "bad.dat"});
        EXPECT_EQ(bad.status, 1) << describe(bad);
        EXPECT_EQ(bad.out, "");
        EXPECT_EQ(bad.err, "kdat: bad.dat: #1 corrupt.bin: compressed data is corrupt\n");
    }
}

TEST_F(TestCommand, ChecksLargeStreamsWhole) {
    // Damage only in the check value at the end of a long stream.
    const std::string content = fixture::noise(4 << 20, 3);
    Entry damaged("late.bin", content, true);
    std::string stream = fixture::compressZlib(content);
    stream.back() = static_cast<char>(stream.back() ^ 0x01);
    damaged.payload = stream;
    writeArchive({Entry("whole.bin", content, true), damaged});
    const RunResult run = kdat({"test", "test.dat"});
    EXPECT_EQ(run.status, 1) << describe(run);
    EXPECT_EQ(run.out, "test.dat: 2 entries, 1 problem\n");
    EXPECT_EQ(run.err, "kdat: test.dat: #2 late.bin: compressed data is corrupt\n");
}

}  // namespace
}  // namespace kdat_e2e
