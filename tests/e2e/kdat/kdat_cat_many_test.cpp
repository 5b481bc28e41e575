// kdat cat of several entries, named or chosen by -i and -x; and extract,
// which stops before writing anything when an ARCHIVE operand is the name of
// an entry of an archive before it.
#include "tests/e2e/kdat/kdat_fixture.h"

namespace kdat_e2e {
namespace {

const std::string kCatUsage =
    "kdat cat [-i|--include GLOB]... [-x|--exclude GLOB]... [--name-encoding ENC] ARCHIVE [ENTRY...]";

class CatMany : public KdatTest {
protected:
    void SetUp() override {
        KdatTest::SetUp();
        Entry corrupt("broken.bin", "never seen", true);
        corrupt.payload = "not a stream";
        writeArchive({Entry("b.txt", "B"), Entry("Sub\\a.txt", "A", true), corrupt, Entry("c.ini", "C"),
                      Entry("sub\\d.txt", "D", true)});
    }
};

TEST_F(CatMany, WritesTheNamedEntriesOneAfterTheOtherInTheOrderGiven) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"c.ini", "b.txt", "sub/a.txt"}, "CBA"},
        {{"b.txt", "SUB\\A.TXT", "b.txt"}, "BAB"},  // named twice, written twice
        {{"#5", "#1", "c.ini", "#5"}, "DBCD"},
    };
    for (const auto& [entries, content] : cases) {
        SCOPED_TRACE(content);
        std::vector<std::string> arguments = {"cat", "test.dat"};
        arguments.insert(arguments.end(), entries.begin(), entries.end());
        const RunResult run = kdat(arguments);
        EXPECT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(run.out, content);
        EXPECT_EQ(run.err, "");
    }
}

// Directory order, whatever the order of the globs; a glob that matches
// nothing is told after the entries, as list and extract tell it.
TEST_F(CatMany, WritesTheEntriesTheFiltersChooseInDirectoryOrder) {
    const std::vector<std::tuple<std::vector<std::string>, std::string, std::string>> cases = {
        {{"-i", "sub/*", "-i", "*.ini", "-i", "b.txt"}, "BACD", ""},
        {{"-i", "**/*.txt", "-x", "sub/a.txt"}, "BD", ""},
        {{"-x", "*.bin", "--exclude", "sub/**"}, "BC", ""},
        {{"-i", "sub/d.txt", "-i", "*.none"}, "D", "kdat: test.dat: no entry matches *.none\n"},
    };
    for (const auto& [filters, content, errors] : cases) {
        SCOPED_TRACE(content);
        std::vector<std::string> arguments = {"cat"};
        arguments.insert(arguments.end(), filters.begin(), filters.end());
        arguments.push_back("test.dat");
        const RunResult run = kdat(arguments);
        EXPECT_EQ(run.status, errors.empty() ? 0 : 1) << describe(run);
        EXPECT_EQ(run.out, content);
        EXPECT_EQ(run.err, errors);
    }
}

// A missing entry and one that cannot be read are each told at their place
// among the bytes, and the others are still written.
TEST_F(CatMany, AMissingOrBrokenEntryIsToldAndTheOthersAreWritten) {
    const RunResult run = kdat({"cat", "test.dat", "b.txt", "missing.txt", "broken.bin", "#9", "c.ini"});
    EXPECT_EQ(run.status, 1) << describe(run);
    EXPECT_EQ(run.out, "BC");
    EXPECT_EQ(run.err,
              "kdat: test.dat: no entry missing.txt\n"
              "kdat: test.dat: #3 broken.bin: compressed data is corrupt\n"
              "kdat: test.dat: no entry #9\n");

    const RunResult together = kdatIntoOnePipe({"cat", "test.dat", "b.txt", "missing.txt", "c.ini"});
    EXPECT_EQ(together.status, 1) << describe(together);
    EXPECT_EQ(together.out, "Bkdat: test.dat: no entry missing.txt\nC");
}

TEST_F(CatMany, EntriesAndFiltersTogetherOrNeitherAreAUsageError) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"cat", "-i", "*.txt", "test.dat", "c.ini"}, "operand ENTRY and option -i exclude each other"},
        {{"cat", "test.dat", "c.ini", "-x", "*.txt"}, "operand ENTRY and option -x exclude each other"},
        {{"cat", "test.dat"}, "missing operand ENTRY"},
        {{"cat", "--name-encoding", "CP1252", "test.dat"}, "missing operand ENTRY"},
    };
    for (const auto& [arguments, reason] : cases) {
        SCOPED_TRACE(reason);
        const RunResult run = kdat(arguments);
        EXPECT_EQ(run.status, 2) << describe(run);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "kdat: " + reason + "; usage: " + kCatUsage + "\n");
    }
}

TEST_F(CatMany, AnOutOfRangeJobCountIsAUsageError) {
    const std::string testUsage =
        "kdat test [--json | -q|--quiet] [-j N] [--progress|--no-progress] [--name-encoding ENC] ARCHIVE...";
    for (const std::string count : {"0", "65", "x", "2x"}) {
        SCOPED_TRACE(count);
        const RunResult run = kdat({"test", "-j", count, "test.dat"});
        EXPECT_EQ(run.status, 2) << describe(run);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "kdat: option --jobs needs a number from 1 to 64, not " + count + "; usage: " +
                               testUsage + "\n");
    }
    EXPECT_EQ(kdat({"test", "-q", "--jobs", "64", "test.dat"}).status, 1);  // the broken entry, not the count
}

class StrayOperand : public KdatTest {
protected:
    void SetUp() override {
        KdatTest::SetUp();
        writeArchive({Entry("config\\config_001.ini", "one"), Entry("readme.txt", "text")}, {}, "mod.dat");
        writeArchive({Entry("maps\\level1.map", "map", true)}, {}, "maps.dat");
    }
};

// The names are found as cat finds them; the nearest archive before the
// operand that holds the entry is the one named.
TEST_F(StrayOperand, AnEntryNamedWhereAnArchiveGoesStopsTheRunBeforeAnythingIsWritten) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"mod.dat", "config/config_001.ini"},
         "kdat: config/config_001.ini: no such archive; to choose entries of mod.dat, use -i PATTERN\n"},
        {{"mod.dat", "maps.dat", "missing.dat", "CONFIG\\CONFIG_001.INI"},
         "kdat: CONFIG\\CONFIG_001.INI: no such archive; to choose entries of mod.dat, use -i PATTERN\n"},
        {{"maps.dat", "mod.dat", "readme.txt", "maps/level1.map"},
         "kdat: readme.txt: no such archive; to choose entries of mod.dat, use -i PATTERN\n"
         "kdat: maps/level1.map: no such archive; to choose entries of maps.dat, use -i PATTERN\n"},
    };
    for (const auto& [operands, errors] : cases) {
        SCOPED_TRACE(errors);
        std::vector<std::string> arguments = {"extract", "-C", "out"};
        arguments.insert(arguments.end(), operands.begin(), operands.end());
        const RunResult run = kdat(arguments);
        EXPECT_EQ(run.status, 2) << describe(run);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, errors);
        EXPECT_FALSE(fs::exists(pathOf("out")));
    }
    const RunResult here = kdat({"extract", "mod.dat", "readme.txt"});
    EXPECT_EQ(here.status, 2) << describe(here);
    EXPECT_EQ(tree({"mod.dat", "maps.dat"}), (std::map<std::string, std::string>{}));
}

// An operand that names neither a file nor an entry before it, or an entry
// only of an archive after it, is a missing archive of the batch as ever.
TEST_F(StrayOperand, AMissingArchiveThatNamesNoEarlierEntryLeavesTheBatchAsItWas) {
    const RunResult run =
        kdat({"extract", "-C", "out", "mod.dat", "missing.dat", "maps/level1.map", "maps.dat", "c.ini"});
    EXPECT_EQ(run.status, 2) << describe(run);
    EXPECT_EQ(run.out, "x config\\config_001.ini\nx readme.txt\nmod.dat: 2 written, 0 skipped, 0 failed\n"
                       "x maps\\level1.map\nmaps.dat: 1 written, 0 skipped, 0 failed\n");
    EXPECT_EQ(run.err,
              "kdat: missing.dat: cannot open: No such file or directory\n"
              "kdat: maps/level1.map: cannot open: No such file or directory\n"
              "kdat: c.ini: cannot open: No such file or directory\n");
    EXPECT_EQ(filesBelow("out"),
              (Files{{"config/config_001.ini", "one"}, {"maps/level1.map", "map"}, {"readme.txt", "text"}}));

    const RunResult first = kdat({"extract", "-C", "first", "readme.txt", "mod.dat"});
    EXPECT_EQ(first.status, 2) << describe(first);
    EXPECT_EQ(first.err, "kdat: readme.txt: cannot open: No such file or directory\n");
    EXPECT_EQ(filesBelow("first").size(), 2u);
}

}  // namespace
}  // namespace kdat_e2e
