// kdat list: the table a person reads, and the JSON a script reads.
#include <nlohmann/json.hpp>

#include "tests/e2e/kdat/kdat_fixture.h"

namespace kdat_e2e {
namespace {

using ListCommand = KdatTest;

// A stored entry of 12 bytes and a compressed one of 4567 held in 1234:
// list reads only the directory, so the payload need not inflate.
std::vector<Entry> twoEntries() {
    Entry compressed("data\\x y.bin", std::string(4567, 'z'), true);
    compressed.payload = std::string(1234, 'p');
    return {Entry("readme.txt", "twelve bytes"), compressed};
}

TEST_F(ListCommand, PrintsAlignedRowsAndTheTotal) {
    writeArchive(twoEntries());
    const RunResult run = kdat({"list", "test.dat"});
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "   #  Kind    Size  Packed  Offset      Name\n"
              "   1  stored    12       -  0x00000010  readme.txt\n"
              "   2  zlib    4567    1234  0x0000001c  data\\x y.bin\n"
              "2 entries, 4579 bytes, 1246 bytes in the archive\n");
}

// Wide numbers widen their columns; every row keeps the heading's columns.
TEST_F(ListCommand, KeepsColumnsAlignedWhateverTheWidths) {
    std::vector<Entry> entries;
    for (int n = 1; n <= 12; ++n) entries.emplace_back("f" + std::to_string(n), std::string(n, 'c'));
    Entry huge("huge\x1b[2J.bin", "tiny", true);
    huge.size = 4000000000u;
    huge.packedSize = 3999999999u;
    huge.payload = "";
    entries.push_back(huge);
    writeArchive(entries);
    const RunResult run = kdat({"list", "test.dat"});
    EXPECT_EQ(run.status, 0) << describe(run);
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 15u) << run.out;
    const std::size_t nameColumn = lines[0].find("Name");
    const std::size_t offsetColumn = lines[0].find("Offset");
    for (std::size_t row = 1; row <= 13; ++row) {
        SCOPED_TRACE(lines[row]);
        EXPECT_EQ(lines[row].find("0x"), offsetColumn);
        EXPECT_EQ(lines[row].size() - (row == 13 ? std::string("huge?[2J.bin") : "f" + std::to_string(row)).size(),
                  nameColumn);
    }
    EXPECT_TRUE(lines[13].ends_with("  huge?[2J.bin"));
    EXPECT_NE(lines[13].find("4000000000"), std::string::npos);
    EXPECT_NE(lines[13].find("3999999999"), std::string::npos);
    // The sums go past 32 bits without wrapping.
    EXPECT_EQ(lines[14], "13 entries, 4000000078 bytes, 4000000077 bytes in the archive");
}

TEST_F(ListCommand, SeveralArchivesEachUnderItsPathWithABlankLineBetween) {
    writeArchive({Entry("one.txt", "1")}, {}, "a.dat");
    writeArchive({}, {}, "sub/b.dat");
    const RunResult run = kdat({"list", "a.dat", "sub/b.dat"});
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "a.dat:\n"
              "   #  Kind    Size  Packed  Offset      Name\n"
              "   1  stored     1       -  0x00000010  one.txt\n"
              "1 entry, 1 byte, 1 byte in the archive\n"
              "\n"
              "sub/b.dat:\n"
              "   #  Kind    Size  Packed  Offset      Name\n"
              "0 entries, 0 bytes, 0 bytes in the archive\n");
}

TEST_F(ListCommand, JsonHasOneLinePerArchiveWithKeysInOrder) {
    writeArchive(twoEntries(), {.directoryTailBytes = 7}, "a.dat");
    writeArchive({Entry("bell\x07.txt", "b")}, {.directoryFirst = true}, "b.dat");
    const RunResult run = kdat({"list", "--json", "a.dat", "b.dat"});
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;

    const auto first = nlohmann::ordered_json::parse(lines[0]);
    EXPECT_EQ(first.dump(), lines[0]);  // compact
    std::vector<std::string> keys;
    for (const auto& item : first.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"archive", "directoryOffset", "directoryLength", "entries"}));
    EXPECT_EQ(first["archive"], "a.dat");
    EXPECT_EQ(first["directoryOffset"], 16 + 12 + 1234);
    EXPECT_EQ(first["directoryLength"], 2 * 144 + 7);
    ASSERT_EQ(first["entries"].size(), 2u);
    const auto& stored = first["entries"][0];
    std::vector<std::string> entryKeys;
    for (const auto& item : stored.items()) entryKeys.push_back(item.key());
    EXPECT_EQ(entryKeys, (std::vector<std::string>{"number", "name", "kind", "size", "packedSize", "offset"}));
    EXPECT_EQ(stored, nlohmann::ordered_json::parse(
                          R"({"number":1,"name":"readme.txt","kind":"stored","size":12,"packedSize":0,"offset":16})"));
    EXPECT_EQ(first["entries"][1],
              nlohmann::ordered_json::parse(
                  R"({"number":2,"name":"data\\x y.bin","kind":"zlib","size":4567,"packedSize":1234,"offset":28})"));

    // Names are not masked in JSON; control bytes are escaped as JSON escapes them.
    const auto second = nlohmann::json::parse(lines[1]);
    EXPECT_EQ(second["archive"], "b.dat");
    EXPECT_EQ(second["directoryOffset"], 16);
    EXPECT_EQ(second["entries"][0]["name"], "bell\x07.txt");
    EXPECT_EQ(second["entries"][0]["offset"], 16 + 144);
    EXPECT_FALSE(second["entries"][0].contains("nameBytes"));
}

TEST_F(ListCommand, JsonGivesTheBytesOfANameThatIsNotUtf8) {
    writeArchive({Entry("caf\xe9.txt", "latin-1"), Entry("caf\xc3\xa9.txt", "utf-8"), Entry("\xff\xfe", "x")});
    const RunResult run = kdat({"list", "--json", "test.dat"});
    EXPECT_EQ(run.status, 0) << describe(run);
    const auto listing = nlohmann::ordered_json::parse(run.out);
    const auto& entries = listing["entries"];
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0]["name"], "caf\xef\xbf\xbd.txt");
    EXPECT_EQ(entries[0]["nameBytes"], "636166e92e747874");
    EXPECT_EQ(std::next(entries[0].begin())->get<std::string>(), "caf\xef\xbf\xbd.txt");
    EXPECT_EQ(std::next(entries[0].begin(), 2)->get<std::string>(), "636166e92e747874");  // right after name
    EXPECT_EQ(entries[1]["name"], "caf\xc3\xa9.txt");
    EXPECT_FALSE(entries[1].contains("nameBytes"));
    EXPECT_EQ(entries[2]["name"], "\xef\xbf\xbd\xef\xbf\xbd");
    EXPECT_EQ(entries[2]["nameBytes"], "fffe");
}

}  // namespace
}  // namespace kdat_e2e
