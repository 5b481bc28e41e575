// kdat list --sort and --human: the rows' order, each row unchanged but for
// its place, sizes as `ls -h` shows them, and the JSON left as it is.
#include "tests/e2e/kdat/kdat_fixture.h"

namespace kdat_e2e {
namespace {

using ListSort = KdatTest;

Entry packedInto(const std::string& name, std::size_t size, std::size_t packed) {
    Entry entry(name, std::string(size, 'c'), true);
    entry.payload = std::string(packed, 'p');
    return entry;
}

// Every order differs from the others and from the directory's: the names
// sort apart from their bytes ("C.bin" by case, "a\b.txt" by its separator,
// which sorts as '/'), two sizes tie and so do the two stored entries (which sort by
// their size among the packed ones), and
// the payloads lie last entry first.
TEST_F(ListSort, EachSortOrdersTheRowsAndLeavesEachRowAsItWas) {
    writeArchive({Entry("b.txt", std::string(300, 'b')), packedInto("a0.txt", 100, 90), packedInto("a\\b.txt", 500, 50),
                  Entry("C.bin", std::string(300, 'c'))},
                 {.payloadsReversed = true});
    const RunResult plain = kdat({"list", "test.dat"});
    ASSERT_EQ(plain.status, 0) << describe(plain);
    const std::vector<std::string> lines = linesOf(plain.out);
    ASSERT_EQ(lines.size(), 6u) << plain.out;
    const struct {
        const char* key;
        std::vector<int> numbers;
    } cases[] = {
        {"name", {3, 2, 1, 4}},
        {"size", {3, 1, 4, 2}},
        {"packed", {1, 4, 2, 3}},
        {"offset", {4, 3, 2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        std::vector<std::string> expected = {lines.front()};
        for (const int number : c.numbers) expected.push_back(lines.at(static_cast<std::size_t>(number)));
        expected.push_back(lines.back());
        const RunResult sorted = kdat({"list", "--sort", c.key, "test.dat"});
        EXPECT_EQ(sorted.status, 0) << describe(sorted);
        EXPECT_EQ(sorted.err, "");
        EXPECT_EQ(linesOf(sorted.out), expected);
    }
}

// 1023 stays in bytes, 1024 is 1.0K, and every size is rounded up; the
// column widens for "1023K", and the totals are shown alike.
TEST_F(ListSort, HumanSizesLookAsLsShowsThemInAlignedColumns) {
    Entry big = packedInto("d", 1, 10239);
    big.size = 1048576;
    Entry almost = packedInto("e", 1, 1);
    almost.size = 1047552;
    writeArchive({Entry("a", std::string(1023, 'a')), packedInto("b", 1536, 1024), Entry("c", std::string(10240, 'c')),
                  big, almost});
    const RunResult run = kdat({"list", "--human", "test.dat"});
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "   #  Kind     Size  Packed  Offset      Name\n"
              "   1  stored   1023       -  0x00000010  a\n"
              "   2  zlib     1.5K    1.0K  0x0000040f  b\n"
              "   3  stored    10K       -  0x0000080f  c\n"
              "   4  zlib     1.0M     10K  0x0000300f  d\n"
              "   5  zlib    1023K       1  0x0000580e  e\n"
              "5 entries, 2.1M bytes, 22K bytes in the archive\n");
}

// The JSON keeps the directory's order and plain numbers: a script sorts it
// as it needs, and asking it of the JSON is a usage error.
TEST_F(ListSort, TheJsonTakesNeitherASortNorHumanSizesAndUnknownKeysAreRefused) {
    writeArchive({Entry("a", "a")});
    const struct {
        std::vector<std::string> arguments;
        std::string reason;
    } cases[] = {
        {{"--json", "--sort", "name"}, "options --sort and --json exclude each other"},
        {{"--sort", "offset", "--json"}, "options --sort and --json exclude each other"},
        {{"--json", "--human"}, "options --human and --json exclude each other"},
        {{"--sort", "date"}, "--sort: unknown key date (name, size, packed or offset)"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"list"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.push_back("test.dat");
        const RunResult run = kdat(arguments);
        SCOPED_TRACE(describe(run));
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with("kdat: " + c.reason + "; usage: kdat list ")) << c.reason;
    }
}

}  // namespace
}  // namespace kdat_e2e
