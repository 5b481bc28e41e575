// kdat list: the table a person reads, and the JSON a script reads.
#include <nlohmann/json.hpp>

#include "tests/e2e/kdat/filter_cases.h"
#include "tests/e2e/kdat/kdat_fixture.h"

namespace kdat_e2e {
namespace {

using ListCommand = KdatTest;

// A stored entry of 12 bytes and a compressed one of 4567 held in 1234:
// list reads only the directory, so the payload need not inflate.
std::vector<Entry> twoEntries() {
    // The payload is 1234 filler bytes, not a zlib stream, and the name keeps its backslash: table
    // and JSON both show "data\x y.bin" as stored.
    Entry compressed("data\\x y.bin", std::string(4567, 'z'), true);
    compressed.payload = std::string(1234, 'p');
    return {Entry("readme.txt", "twelve bytes"), compressed};
}

// Traced: the stored entry starts at 0x10 (16) and takes 12 bytes, so the zlib one starts at 0x1c
// (28); sizes sum to 12 + 4567 = 4579, and the archive holds 12 + 1234 = 1246, a stored entry
// counting its size and a compressed one its packed size.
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
    // Twelve entries of 1 to 12 bytes push the number column to two digits, and their sizes sum to
    // 78.
    std::vector<Entry> entries;
    for (int n = 1; n <= 12; ++n) entries.emplace_back("f" + std::to_string(n), std::string(n, 'c'));
    // The escape byte in this name must reach the table as '?', so no terminal sequence is
    // printed.
    Entry huge("huge\x1b[2J.bin", "tiny", true);
    // Only the directory carries these sizes; the payload written is empty.
    huge.size = 4000000000u;
    huge.packedSize = 3999999999u;
    huge.payload = "";
    entries.push_back(huge);
    writeArchive(entries);
    const RunResult run = kdat({"list", "test.dat"});
    EXPECT_EQ(run.status, 0) << describe(run);
    const std::vector<std::string> lines = linesOf(run.out);
    // The heading, 13 rows and the total make 15 lines.
    ASSERT_EQ(lines.size(), 15u) << run.out;
    const std::size_t nameColumn = lines[0].find("Name");
    const std::size_t offsetColumn = lines[0].find("Offset");
    for (std::size_t row = 1; row <= 13; ++row) {
        SCOPED_TRACE(lines[row]);
        EXPECT_EQ(lines[row].find("0x"), offsetColumn);
        // A row's length less its name's length is where the name starts; the masked name is as
        // long as the raw one, one byte for one '?'.
        EXPECT_EQ(lines[row].size() - (row == 13 ? std::string("huge?[2J.bin") : "f" + std::to_string(row)).size(),
                  nameColumn);
    }
    EXPECT_TRUE(lines[13].ends_with("  huge?[2J.bin"));
    EXPECT_NE(lines[13].find("4000000000"), std::string::npos);
    // The totals are 78 + 4000000000 and 78 + 3999999999.
    EXPECT_NE(lines[13].find("3999999999"), std::string::npos);
    // The sums go past 32 bits without wrapping.
    EXPECT_EQ(lines[14], "13 entries, 4000000078 bytes, 4000000077 bytes in the archive");
}

TEST_F(ListCommand, SeveralArchivesEachUnderItsPathWithABlankLineBetween) {
    writeArchive({Entry("one.txt", "1")}, {}, "a.dat");
    // An archive with no entries still gets its heading and a total of 0.
    writeArchive({}, {}, "sub/b.dat");
    const RunResult run = kdat({"list", "a.dat", "sub/b.dat"});
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.err, "");
    // The path line heads each archive's listing, and "1 entry, 1 byte" shows the singular used
    // for a count of one.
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
    // Seven spare bytes follow the directory, so its length is 2 × 144 + 7 = 295 while the records
    // stay where they are.
    writeArchive(twoEntries(), {.directoryTailBytes = 7}, "a.dat");
    writeArchive({Entry("bell\x07.txt", "b")}, {.directoryFirst = true}, "b.dat");
    const RunResult run = kdat({"list", "--json", "a.dat", "b.dat"});
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;

    const auto first = nlohmann::ordered_json::parse(lines[0]);
    // Dumping the parsed document compactly gives the line back only if it had no spacing and its
    // keys came in this order, which ordered_json keeps.
    EXPECT_EQ(first.dump(), lines[0]);  // compact
    std::vector<std::string> keys;
    for (const auto& item : first.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"archive", "directoryOffset", "directoryLength", "entries"}));
    EXPECT_EQ(first["archive"], "a.dat");
    // The directory follows the 16-byte header and both payloads: 16 + 12 + 1234 = 1262.
    EXPECT_EQ(first["directoryOffset"], 16 + 12 + 1234);
    EXPECT_EQ(first["directoryLength"], 2 * 144 + 7);
    ASSERT_EQ(first["entries"].size(), 2u);
    const auto& stored = first["entries"][0];
    std::vector<std::string> entryKeys;
    for (const auto& item : stored.items()) entryKeys.push_back(item.key());
    EXPECT_EQ(entryKeys, (std::vector<std::string>{"number", "name", "kind", "size", "packedSize", "offset"}));
    // A stored entry reports packedSize 0, not its size.
    EXPECT_EQ(stored, nlohmann::ordered_json::parse(
                          R"({"number":1,"name":"readme.txt","kind":"stored","size":12,"packedSize":0,"offset":16})"));
    EXPECT_EQ(first["entries"][1],
              nlohmann::ordered_json::parse(
                  R"({"number":2,"name":"data\\x y.bin","kind":"zlib","size":4567,"packedSize":1234,"offset":28})"));

    // Names are not masked in JSON; control bytes are escaped as JSON escapes them.
    const auto second = nlohmann::json::parse(lines[1]);
    EXPECT_EQ(second["archive"], "b.dat");
    EXPECT_EQ(second["directoryOffset"], 16);
    // Parsing would fail on a raw control byte, so passing here shows the BEL arrived escaped.
    EXPECT_EQ(second["entries"][0]["name"], "bell\x07.txt");
    // With the directory first, the only 144-byte record sits at 16 and the payload right after
    // it, at 160.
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
    // 0xe9 alone is not UTF-8, so the name shows U+FFFD in its place, and nameBytes gives the raw
    // bytes in lowercase hex.
    EXPECT_EQ(entries[0]["name"], "caf\xef\xbf\xbd.txt");
    EXPECT_EQ(entries[0]["nameBytes"], "636166e92e747874");
    EXPECT_EQ(std::next(entries[0].begin())->get<std::string>(), "caf\xef\xbf\xbd.txt");
    EXPECT_EQ(std::next(entries[0].begin(), 2)->get<std::string>(), "636166e92e747874");  // right after name
    // A name that is valid UTF-8 is passed through and gets no nameBytes key.
    EXPECT_EQ(entries[1]["name"], "caf\xc3\xa9.txt");
    EXPECT_FALSE(entries[1].contains("nameBytes"));
    // Each invalid byte becomes its own replacement character: two bytes, two U+FFFD.
    EXPECT_EQ(entries[2]["name"], "\xef\xbf\xbd\xef\xbf\xbd");
    EXPECT_EQ(entries[2]["nameBytes"], "fffe");
}

std::vector<std::string> withOptions(std::vector<std::string> arguments, const FilterCase& filter) {
    // The options go before the last argument, the archive: {"list", "test.dat"} with {"-i",
    // "*.txt"} becomes {"list", "-i", "*.txt", "test.dat"}; arguments must not be empty.
    arguments.insert(arguments.end() - 1, filter.options.begin(), filter.options.end());
    return arguments;
}

// -i and -x choose as for extract. The chosen rows are the whole listing's,
// numbers kept; the total line and the JSON's entries count only them.
TEST_F(ListCommand, IncludeAndExcludeChooseAsExtractDoes) {
    writeArchive(filterEntries());
    const RunResult wholeText = kdat({"list", "test.dat"});
    const RunResult wholeJson = kdat({"list", "--json", "test.dat"});
    ASSERT_EQ(wholeText.status, 0) << describe(wholeText);
    ASSERT_EQ(wholeJson.status, 0) << describe(wholeJson);
    const std::vector<std::string> allRows = linesOf(wholeText.out);
    const nlohmann::json all = nlohmann::json::parse(wholeJson.out);
    for (const FilterCase& filter : kFilterCases) {
        SCOPED_TRACE(labelOf(filter));
        // Any unmatched pattern makes the exit status 1, though the chosen rows are still listed.
        const int status = filter.unmatched.empty() ? 0 : 1;
        std::string rows = allRows.front() + "\n";
        nlohmann::json entries = nlohmann::json::array();
        std::uint64_t bytes = 0, inArchive = 0;
        for (const int number : filter.chosen) {
            rows += allRows.at(static_cast<std::size_t>(number)) + "\n";
            // The JSON entries array is zero-based, hence number - 1.
            const nlohmann::json& entry = all["entries"].at(static_cast<std::size_t>(number - 1));
            entries.push_back(entry);
            bytes += entry["size"].get<std::uint64_t>();
            // This mirrors the table's total: packedSize when the entry is compressed, else its
            // size.
            inArchive += entry["packedSize"] != 0 ? entry["packedSize"].get<std::uint64_t>() : entry["size"].get<std::uint64_t>();
        }
        const std::size_t count = filter.chosen.size();
        const RunResult text = kdat(withOptions({"list", "test.dat"}, filter));
        EXPECT_EQ(text.status, status) << describe(text);
        EXPECT_EQ(text.err, unmatchedLines(filter, "test.dat"));
        EXPECT_EQ(text.out, rows + std::to_string(count) + (count == 1 ? " entry, " : " entries, ") +
                                std::to_string(bytes) + (bytes == 1 ? " byte, " : " bytes, ") + std::to_string(inArchive) +
                                (inArchive == 1 ? " byte" : " bytes") + " in the archive\n");

        const RunResult json = kdat(withOptions({"list", "--json", "test.dat"}, filter));
        EXPECT_EQ(json.status, status) << describe(json);
        EXPECT_EQ(json.err, unmatchedLines(filter, "test.dat"));
        ASSERT_EQ(linesOf(json.out).size(), 1u) << json.out;
        // Only entries changes: directoryOffset and directoryLength stay those of the whole
        // archive.
        nlohmann::json expected = all;
        expected["entries"] = entries;
        EXPECT_EQ(nlohmann::json::parse(json.out), expected);
    }
}

// With several archives each is judged on its own, and still listed whole.
TEST_F(ListCommand, AnIncludeThatChoosesNothingIsToldPerArchive) {
    writeArchive({Entry("one.txt", "1"), Entry("one.bin", "b")}, {}, "a.dat");
    writeArchive({Entry("two.txt", "2")}, {}, "b\x07.dat");
    // "*.txt" matches in both archives, "*.bin" only in a.dat, and the escape pattern nowhere; "-x
    // nothing" excludes nothing yet earns no line, as only includes are reported.
    const std::vector<std::string> options = {"-i", "*.txt", "--include", "*.bin", "-i", "\x1b[2J*", "-x", "nothing"};
    // Control bytes in patterns and archive names are shown as '?' in these lines.
    const std::string errors =
        "kdat: a.dat: no entry matches ?[2J*\n"
        "kdat: b?.dat: no entry matches *.bin\n"
        "kdat: b?.dat: no entry matches ?[2J*\n";
    std::vector<std::string> arguments = {"list"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"a.dat", "b\x07.dat"});
    const RunResult text = kdat(arguments);
    EXPECT_EQ(text.status, 1) << describe(text);
    EXPECT_EQ(text.err, errors);
    // Each archive shows every entry some include chose: a.dat both of its entries through
    // different patterns.
    EXPECT_EQ(text.out,
              "a.dat:\n"
              "   #  Kind    Size  Packed  Offset      Name\n"
              "   1  stored     1       -  0x00000010  one.txt\n"
              "   2  stored     1       -  0x00000011  one.bin\n"
              "2 entries, 2 bytes, 2 bytes in the archive\n"
              "\n"
              "b?.dat:\n"
              "   #  Kind    Size  Packed  Offset      Name\n"
              "   1  stored     1       -  0x00000010  two.txt\n"
              "1 entry, 1 byte, 1 byte in the archive\n");

    // Inserted right after "list"; the same options and operands must give the same error lines
    // and one JSON line per archive.
    arguments.insert(arguments.begin() + 1, "--json");
    const RunResult json = kdat(arguments);
    EXPECT_EQ(json.status, 1) << describe(json);
    EXPECT_EQ(json.err, errors);
    const std::vector<std::string> documents = linesOf(json.out);
    ASSERT_EQ(documents.size(), 2u) << json.out;
    EXPECT_EQ(nlohmann::json::parse(documents[0])["entries"].size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(documents[1])["entries"].size(), 1u);
}

}  // namespace
}  // namespace kdat_e2e
