// kdat extract reads and inflates ahead on -j threads while one thread
// writes and tells: whatever the threads, the same files, lines and status
// as on one thread, through every way an entry can fail on the way.
#include "tests/e2e/kdat/kdat_fixture.h"
#include "tests/support/fault_mounts.h"

namespace kdat_e2e {
namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;

// `count` small entries, spread over two folders in turns of seven, half
// compressed: enough for the reading threads to run ahead of the writing.
std::vector<Entry> smallEntries(const std::string& prefix, int count) {
    std::vector<Entry> entries;
    for (int i = 0; i < count; ++i)
        entries.emplace_back((i / 7 % 2 ? "b\\" : "a\\") + prefix + std::to_string(i) + ".txt",
                             std::string(static_cast<std::size_t>(i % 50), 'a' + static_cast<char>(i % 26)) + prefix,
                             i % 2 == 0);
    return entries;
}

// `before`, then `middle`, then `after`, as one list of entries.
std::vector<Entry> around(const std::vector<Entry>& middle, int before = 120, int after = 120) {
    std::vector<Entry> entries = smallEntries("p", before);
    entries.insert(entries.end(), middle.begin(), middle.end());
    const std::vector<Entry> tail = smallEntries("q", after);
    entries.insert(entries.end(), tail.begin(), tail.end());
    return entries;
}

Entry corrupt(const std::string& name) {
    Entry entry(name, "what it would have held", true);
    entry.payload = "not a zlib stream at all";
    return entry;
}

Entry pastTheEnd(const std::string& name) {
    Entry entry(name, "short");
    entry.offset = 0x7fff0000;
    return entry;
}

struct ThreadCase {
    const char* label;
    std::vector<Entry> entries;
    Files standing;  // in the destination before the run
    std::vector<std::string> options;
    std::string link = {};  // in the destination before the run, to a folder outside it
};

std::vector<ThreadCase> threadCases() {
    return {
        {"many small entries, names that differ only in case and one named twice",
         around({Entry("a\\Twice.txt", "first", true), Entry("a\\twice.TXT", "case"), Entry("a\\Twice.txt", "second")}),
         {},
         {}},
        {"corrupt entries in the middle",
         around({corrupt("a\\bad.bin"), Entry("a\\good.txt", "good"), pastTheEnd("b\\gone.txt")}),
         {},
         {}},
        {"refused names in the middle",
         around({Entry("..\\escape.txt", "x"), Entry("a\\..\\..\\up.txt", "x"), Entry("a\\ok.txt", "ok")}),
         {},
         {}},
        {"a folder, a file and a link in the way",
         around({Entry("a\\p3.txt", "over a folder"), Entry("a\\p5.txt\\inside.txt", "under a file"),
                 Entry("link\\in.txt", "through a link")}),
         {{"a/p3.txt/keep", "a folder stood here"}, {"a/p5.txt", "a file stood here"}},
         {},
         "link"},
        {"an entry read in chunks in the middle",
         around({Entry("b\\big.bin", std::string(9 * MiB, 'z'), true), Entry("b\\after-big.txt", "after")}),
         {},
         {}},
        {"-k with files standing and an entry named twice",
         around({Entry("a\\twice.txt", "first"), Entry("a\\twice.txt", "second")}),
         {{"a/p4.txt", "kept"}, {"b/q9.txt", "kept too"}},
         {"-k"}},
    };
}

class ExtractThreads : public KdatTest {
protected:
    // The run with `-j threads` in a folder of its own, its destination
    // `out` holding `standing` first.
    RunResult extractWith(unsigned threads, const ThreadCase& threadCase) const {
        const std::string run = "j" + std::to_string(threads);
        writeTree(run + "/out", threadCase.standing);
        if (!threadCase.link.empty()) fs::create_directory_symlink(folder_, pathOf(run + "/out/" + threadCase.link));
        std::vector<std::string> arguments = {"extract", "-j", std::to_string(threads), "--no-progress", "-C", "out"};
        arguments.insert(arguments.end(), threadCase.options.begin(), threadCase.options.end());
        arguments.push_back("../test.dat");
        return kdat(arguments, run);
    }
};

TEST_F(ExtractThreads, GiveWhatOneThreadGives) {
    for (const ThreadCase& threadCase : threadCases()) {
        SCOPED_TRACE(threadCase.label);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        writeArchive(threadCase.entries);
        const RunResult alone = extractWith(1, threadCase);
        for (const unsigned threads : {2u, 4u}) {
            const RunResult run = extractWith(threads, threadCase);
            EXPECT_EQ(run.status, alone.status) << describe(run);
            EXPECT_EQ(run.out, alone.out);
            EXPECT_EQ(run.err, alone.err);
            EXPECT_EQ(tree({}, "j" + std::to_string(threads)), tree({}, "j1"));
        }
    }
}

// The entry that meets the full destination is told and the run stops
// there: nothing after it is written, though a small file would still fit.
// --force, as the run is refused up front otherwise.
TEST_F(ExtractThreads, StopAtTheSameEntryOnAFullDestination) {
    std::vector<Entry> middle = {Entry("a\\zeros.bin", std::string(2 * MiB, '\0'), true), Entry("a\\fits.txt", "fits")};
    writeArchive(around(middle, 60, 40));
    std::map<unsigned, RunResult> runs;
    std::map<unsigned, Files> written;
    for (const unsigned threads : {1u, 2u, 4u}) {
        const std::string small = "small" + std::to_string(threads);
        fixture::SmallDisk disk(folder_ / small, 1 * MiB);
        if (!disk.available()) GTEST_SKIP() << disk.why();
        runs[threads] = kdat({"extract", "--force", "-j", std::to_string(threads), "-C", small, "test.dat"});
        written[threads] = filesBelow(small);
    }
    EXPECT_EQ(runs[1].status, 1) << describe(runs[1]);
    EXPECT_EQ(linesOf(runs[1].err).back(), "kdat: test.dat: stopped after the destination ran out of space; "
                                           "41 entries not tried");
    EXPECT_EQ(written[1].count("a/fits.txt"), 0u);
    for (const unsigned threads : {2u, 4u}) {
        EXPECT_EQ(runs[threads].status, runs[1].status) << describe(runs[threads]);
        EXPECT_EQ(runs[threads].out, runs[1].out);
        EXPECT_EQ(runs[threads].err, runs[1].err);
        EXPECT_TRUE(written[threads] == written[1]) << threads << " threads";
    }
}

}  // namespace
}  // namespace kdat_e2e
