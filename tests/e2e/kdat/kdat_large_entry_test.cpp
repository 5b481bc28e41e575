// Entries too large to hold whole: kdat reads them in chunks, writes each
// chunk as it comes, stops when its reader goes away, and tells a lack of
// memory from a fault of the archive.
#include <signal.h>

#include "tests/e2e/kdat/kdat_fixture.h"
#include "tests/support/fault_mounts.h"
#include "tests/support/noise.h"

namespace kdat_e2e {
namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;

// Its check value is wrong: a reading that goes on to the end says so.
Entry brokenAtTheEnd(const std::string& name, const std::string& content) {
    Entry entry(name, content, true);
    std::string stream = fixture::compressZlib(content);
    stream.back() = static_cast<char>(stream.back() ^ 1);
    entry.payload = stream;
    return entry;
}

class LargeEntries : public KdatTest {
protected:
    RunResult kdatWith(const std::vector<std::string>& arguments, fixture::RunOptions options) const {
        options.workFolder = pathOf("");
        return fixture::runProgram(fixture::kdatPath(), arguments, options);
    }

    // Whether `kdat test -j 1` checks a one-entry archive within `bytes` of address space.
    bool checksWithin(std::uint64_t bytes) const {
        const RunResult run = kdatWith({"test", "-q", "-j", "1", "tiny.dat"}, {.addressSpace = bytes});
        return run.exited && run.status == 0;
    }

    // The least address space, to a MiB, in which kdat checks a tiny
    // archive; nothing when even a GiB will not do (a sanitizer's shadow
    // memory needs terabytes).
    std::optional<std::uint64_t> leastAddressSpace() const {
        writeArchive({Entry("tiny.txt", "tiny")}, {}, "tiny.dat");
        std::uint64_t enough = std::uint64_t{1} << 30, tooLittle = MiB;
        if (!checksWithin(enough)) return std::nullopt;
        while (enough - tooLittle > MiB) {
            const std::uint64_t middle = (enough + tooLittle) / 2;
            (checksWithin(middle) ? enough : tooLittle) = middle;
        }
        return enough;
    }
};

TEST_F(LargeEntries, ExtractWritesASoundOneWholeAndLeavesNothingOfABrokenOne) {
    const std::string content = fixture::noise(9 * MiB, 3);
    writeArchive({Entry("good.bin", content, true), brokenAtTheEnd("bad.bin", content),
                  brokenAtTheEnd("kept.bin", content)});
    writeTree("out", {{"kept.bin", "what stood here before"}});
    const RunResult run = kdat({"extract", "-C", "out", "test.dat"});
    EXPECT_EQ(run.status, 1) << describe(run);
    EXPECT_EQ(run.out, "x good.bin\ntest.dat: 1 written, 0 skipped, 2 failed\n");
    EXPECT_EQ(run.err,
              "kdat: test.dat: #2 bad.bin: compressed data is corrupt\n"
              "kdat: test.dat: #3 kept.bin: compressed data is corrupt\n");
    // No temporary file either: the broken ones' chunks went, with their file.
    EXPECT_TRUE(tree({}, "out") == (Files{{"good.bin", content}, {"kept.bin", "what stood here before"}}));
}

TEST_F(LargeEntries, ExtractOntoAFullDiskLeavesNoPartOfTheFile) {
    fixture::SmallDisk disk(folder_ / "small", 4 * MiB);
    if (!disk.available()) GTEST_SKIP() << disk.why();
    writeArchive({Entry("small.txt", "small"), Entry("zeros.bin", std::string(16 * MiB, '\0'), true)});
    // --force: past the room the disk has, which is refused up front otherwise.
    const RunResult run = kdat({"extract", "-q", "--force", "-C", "small", "test.dat"});
    EXPECT_EQ(run.status, 1) << describe(run);
    EXPECT_EQ(run.err,
              "kdat: test.dat: #2 zeros.bin: cannot write zeros.bin: No space left on device\n"
              "kdat: test.dat: stopped after the destination ran out of space; 0 entries not tried\n");
    EXPECT_TRUE(tree({}, "small") == (Files{{"small.txt", "small"}}));
}

TEST_F(LargeEntries, ProgressMovesInsideAnEntry) {
    writeArchive({Entry("zeros.bin", std::string(64 * MiB, '\0'), true)});
    const struct {
        std::vector<std::string> arguments;
        std::string closing;
    } commands[] = {
        {{"test", "--progress", "test.dat"}, "test.dat: 1 entry, 0 problems\n"},
        {{"extract", "-q", "--progress", "-C", "out", "test.dat"}, ""},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.arguments[0]);
        const RunResult run = kdat(command.arguments);
        EXPECT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(run.out, command.closing);
        // Drawn at the first chunk, before the entry is done.
        EXPECT_NE(run.err.find("\r0/1 entries, 1.0 MiB of 64.0 MiB"), std::string::npos) << describe(run);
        EXPECT_EQ(run.err.back(), '\r');  // and cleared at the end
    }
}

// As with `kdat cat ARCHIVE ENTRY | head -c 10`: the bytes come before the
// entry is read to its end, and the reader going away ends the reading.
TEST_F(LargeEntries, CatStopsWhenItsReaderGoesAway) {
    writeArchive({brokenAtTheEnd("zeros.bin", std::string(64 * MiB, '\0'))});
    const RunResult unix = kdatWith({"cat", "test.dat", "#1"}, {.outputWanted = 10});
    EXPECT_FALSE(unix.exited) << describe(unix);
    EXPECT_EQ(unix.status, SIGPIPE) << describe(unix);
    EXPECT_EQ(unix.out, std::string(10, '\0'));
    EXPECT_EQ(unix.err, "");

    const RunResult ignoring = kdatWith({"cat", "test.dat", "#1"}, {.outputWanted = 10, .ignoresBrokenPipe = true});
    EXPECT_EQ(ignoring.status, 1) << describe(ignoring);
    EXPECT_EQ(ignoring.err, "kdat: cannot write to standard output: Broken pipe\n");  // and no word of the stream's end
}

TEST_F(LargeEntries, CatWritesWhatComesBeforeTheFault) {
    const std::string content = fixture::noise(9 * MiB, 5);
    writeArchive({brokenAtTheEnd("bad.bin", content)});
    const RunResult run = kdat({"cat", "test.dat", "bad.bin"});
    EXPECT_EQ(run.status, 1) << describe(run);
    EXPECT_TRUE(run.out == content) << run.out.size() << " bytes";
    EXPECT_EQ(run.err, "kdat: test.dat: #1 bad.bin: compressed data is corrupt\n");
}

// Short of memory, an entry is left unchecked with a line of its own and
// exit status 2, and the others are checked still; a large entry read in
// chunks needs no more memory than a small one.
TEST_F(LargeEntries, ALackOfMemoryIsNoProblemOfTheArchive) {
    const std::optional<std::uint64_t> least = leastAddressSpace();
    if (!least) GTEST_SKIP() << "kdat does not run within an address-space limit here";
    writeArchive({Entry("large.bin", std::string(64 * MiB, '\0'), true), Entry("whole.bin", fixture::noise(6 * MiB, 9)),
                  Entry("small.txt", "small")});
    const std::uint64_t limit = *least + 3 * MiB;
    const RunResult run = kdatWith({"test", "-j", "1", "test.dat"}, {.addressSpace = limit});
    EXPECT_EQ(run.status, 2) << "within " << limit / MiB << " MiB: " << describe(run);
    EXPECT_EQ(run.out, "test.dat: 3 entries, 0 problems\n");
    EXPECT_EQ(run.err, "kdat: test.dat: #2 whole.bin: not enough memory\n");

    const RunResult extract = kdatWith({"extract", "-j", "1", "-C", "out", "test.dat"}, {.addressSpace = limit});
    EXPECT_EQ(extract.status, 2) << describe(extract);
    EXPECT_EQ(extract.err, "kdat: test.dat: #2 whole.bin: not enough memory\n");
    EXPECT_EQ(extract.out, "x large.bin\nx small.txt\ntest.dat: 2 written, 0 skipped, 1 failed\n");
}

}  // namespace
}  // namespace kdat_e2e
