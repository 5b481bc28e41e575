// kdat info: the archive's numbers, and what is wrong with it, for a person
// and for a script.
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "tests/e2e/kdat/kdat_fixture.h"

namespace kdat_e2e {
namespace {

using InfoCommand = KdatTest;

// Two stored entries, one compressed, the directory 10 bytes longer than its records.
std::vector<Entry> threeEntries() {
    // Entry one is 5 bytes and entry two is 7 bytes, both stored; the third is 500 bytes deflated.
    // These sizes give the totals checked below, such as 5 + 7 + 500 = 512.
    return {Entry("a.txt", "alpha"), Entry("b\\c.txt", "charlie"), Entry("z.bin", std::string(500, 'z'), true)};
}
// Ten bytes after the last record, so the directory length is 3 * 144 + 10 = 442 while only three
// records are read.
const Layout kSpareBytes = {.directoryTailBytes = 10};

// The problem's wording is the program's: it need only name the entry, by number and name.
bool namesEntry(const std::string& problem, int number, const std::string& name) {
    // The number must stand alone, not inside a longer one: 2 matches "#2 " or "entry 2," but not
    // "12" or "23".
    const std::regex standalone("(^|[^0-9])" + std::to_string(number) + "([^0-9]|$)");
    // Both the number and the name must appear; their order and the wording around them are not
    // checked.
    return std::regex_search(problem, standalone) && problem.find(name) != std::string::npos;
}

TEST_F(InfoCommand, JsonHoldsTheArchivesNumbers) {
    const std::vector<Entry> entries = threeEntries();
    std::string bytes = fixture::buildArchive(entries, kSpareBytes);
    bytes.replace(12, 4, "\x01\x02\xfe\x04");  // the header's spare field
    writeBytes(bytes, "test.dat");
    // Deflating the same content gives the payload length that the directory offset and the packed
    // total are checked against.
    const std::size_t packed = fixture::compressZlib(entries[2].content).size();

    const RunResult run = kdat({"info", "--json", "test.dat"});
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.err, "");
    // One archive gives exactly one JSON line.
    ASSERT_EQ(linesOf(run.out).size(), 1u) << run.out;
    // ordered_json keeps keys in the order they were printed, so the key list below checks their
    // order as well as their names.
    const auto info = nlohmann::ordered_json::parse(run.out);
    std::vector<std::string> keys;
    for (const auto& item : info.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"archive", "fileLength", "directoryOffset", "directoryLength",
                                              "spareDirectoryBytes", "headerSpare", "entries", "stored", "compressed", "totalSize",
                                              "totalPackedSize", "problems"}));
    EXPECT_EQ(info["archive"], "test.dat");
    EXPECT_EQ(info["fileLength"], bytes.size());
    // A 16-byte header, then the payloads in entry order, then the directory.
    EXPECT_EQ(info["directoryOffset"], 16 + 5 + 7 + packed);
    EXPECT_EQ(info["directoryLength"], 3 * 144 + 10);
    EXPECT_EQ(info["spareDirectoryBytes"], 10);
    // The four bytes written into the header, in file order, as lowercase hex.
    EXPECT_EQ(info["headerSpare"], "0102fe04");
    EXPECT_EQ(info["entries"], 3);
    EXPECT_EQ(info["stored"], 2);
    EXPECT_EQ(info["compressed"], 1);
    EXPECT_EQ(info["totalSize"], 5 + 7 + 500);
    EXPECT_EQ(info["totalPackedSize"], 5 + 7 + packed);
    EXPECT_EQ(info["problems"], nlohmann::json::array());
}

TEST_F(InfoCommand, JsonListsProblemsAndStillSucceeds) {
    std::vector<Entry> entries = threeEntries();
    // This is entries[1], the second entry, so the problem below names entry 2: entries are
    // numbered from one.
    entries[1].size = 100000;  // reaches past the end
    writeArchive(entries, {}, "bad.dat");
    // The header claims four records of directory, but only three are written, so the directory
    // runs past the end of the file.
    writeArchive(entries, {.directoryLength = 4 * 144}, "cut.dat");
    const RunResult run = kdat({"info", "--json", "bad.dat", "cut.dat"});
    // Problems are reported, not failed on: the status stays 0.
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = linesOf(run.out);
    // One line per archive, in the order the operands were given.
    ASSERT_EQ(lines.size(), 2u) << run.out;
    const auto bad = nlohmann::json::parse(lines[0]);
    ASSERT_EQ(bad["problems"].size(), 1u) << lines[0];
    EXPECT_EQ(bad["problems"][0]["problem"], "payload-past-end") << lines[0];
    EXPECT_EQ(bad["problems"][0]["entries"], nlohmann::json::array({2})) << lines[0];
    EXPECT_TRUE(namesEntry(bad["problems"][0]["text"], 2, "b\\c.txt")) << lines[0];
    const auto cut = nlohmann::json::parse(lines[1]);
    EXPECT_EQ(cut["archive"], "cut.dat");
    EXPECT_EQ(cut["directoryLength"], 4 * 144);
    ASSERT_EQ(cut["problems"].size(), 1u) << lines[1];
    EXPECT_EQ(cut["problems"][0]["problem"], "directory-past-end") << lines[1];
    EXPECT_EQ(cut["problems"][0]["entries"], nlohmann::json::array()) << lines[1];
}

// Each kind of problem, with the entries it concerns, and the very line the
// text form prints after "problem: ".
TEST_F(InfoCommand, JsonProblemsHaveAKindTheirEntriesAndTheTextLine) {
    Entry pastEnd("past.bin", "p");
    pastEnd.size = 100000;
    // Entry 2 climbs out of the top, entry 3 claims 100000 bytes, and entry 4's 128-byte name
    // fills its whole field with no NUL. Entries 1, 6 and 9 differ only in case; 7 and 8 differ in
    // case and in '/' against '\'.
    writeArchive({Entry("Same.txt", "1"), Entry("..\\up.txt", "u"), pastEnd, Entry(std::string(128, 'n'), "n"),
                  Entry("other.txt", "o"), Entry("same.TXT", "2"), Entry("sub/same.txt", "3"),
                  Entry("SUB\\Same.txt", "4"), Entry("same.txt", "5")},
                 {}, "entries.dat");
    // The header counts ten bytes past the one 144-byte record.
    writeArchive({Entry("a.txt", "a")}, {.directoryLength = 144 + 10}, "spare.dat");
    // Three records' length for one written record.
    writeArchive({Entry("a.txt", "a")}, {.directoryLength = 3 * 144}, "cut.dat");
    struct Expected {
        std::string kind;
        std::vector<int> entries;
    };
    const std::vector<std::pair<std::string, std::vector<Expected>>> cases = {
        {"entries.dat",
         {{"name-refused", {2}},
          {"payload-past-end", {3}},
          {"name-without-nul", {4}},
          {"same-name", {1, 6, 9}},
          {"same-name", {7, 8}}}},
        {"spare.dat", {{"directory-spare-past-end", {}}}},
        {"cut.dat", {{"directory-past-end", {}}}},
    };
    for (const auto& [archive, expected] : cases) {
        SCOPED_TRACE(archive);
        const RunResult json = kdat({"info", "--json", archive});
        const RunResult text = kdat({"info", archive});
        EXPECT_EQ(json.status, 0) << describe(json);
        std::vector<std::string> textProblems;
        for (const std::string& line : linesOf(text.out))
            if (line.starts_with("problem: ")) textProblems.push_back(line.substr(9));
        const auto problems = nlohmann::json::parse(json.out)["problems"];
        ASSERT_EQ(problems.size(), textProblems.size()) << json.out << text.out;
        // A multiset, because the order of problems between kinds is the program's to choose, and
        // the same kind can occur twice. The texts are still matched index by index against the
        // text form's lines.
        std::multiset<std::pair<std::string, std::vector<int>>> found, wanted;
        for (std::size_t i = 0; i < problems.size(); ++i) {
            EXPECT_EQ(problems[i]["text"], textProblems[i]);
            found.insert({problems[i]["problem"], problems[i]["entries"].get<std::vector<int>>()});
        }
        for (const Expected& problem : expected) wanted.insert({problem.kind, problem.entries});
        EXPECT_EQ(found, wanted) << json.out;
    }
}

// With the directory's records never read, info says so, and gives no
// totals it cannot know.
TEST_F(InfoCommand, TextOfADirectoryPastTheEndHasNoTotals) {
    // The count of 4 in the expected line comes from the directory length, 4 * 144, because the
    // records themselves are never read.
    writeArchive(threeEntries(), {.directoryLength = 4 * 144}, "cut.dat");
    const RunResult run = kdat({"info", "cut.dat"});
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = linesOf(run.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Entries: 4 (directory past the end of the file)"), lines.end())
        << run.out;
    for (const std::string& line : lines) {
        // Any total or stored count would rest on records that were not read.
        EXPECT_FALSE(line.starts_with("Total")) << run.out;
        EXPECT_EQ(line.find("stored"), std::string::npos) << run.out;
    }
    writeArchive(threeEntries(), {}, "whole.dat");
    const RunResult whole = kdat({"info", "whole.dat"});
    EXPECT_NE(whole.out.find("Entries: 3 (2 stored, 1 compressed)\nTotal size: 512 bytes\n"), std::string::npos)
        << whole.out;
}

// The labels are the program's to choose: each line is "Label: value", and
// the values are the archive's numbers.
TEST_F(InfoCommand, TextHasOneFieldPerLineThenTheProblems) {
    std::vector<Entry> entries = threeEntries();
    // Entry 1, a.txt, now reaches past the end, which gives the single problem checked last.
    entries[0].size = 100000;
    const std::string bytes = fixture::buildArchive(entries, kSpareBytes);
    writeBytes(bytes, "test.dat");
    const RunResult run = kdat({"info", "test.dat"});
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.err, "");
    std::vector<std::string> values;
    std::vector<std::string> problems;
    for (const std::string& line : linesOf(run.out)) {
        if (line.starts_with("problem: ")) {
            problems.push_back(line);
            continue;
        }
        // Every field must come before the first problem line.
        EXPECT_TRUE(problems.empty()) << "a field after the problems: " << line;
        const std::size_t colon = line.find(": ");
        ASSERT_NE(colon, std::string::npos) << line;
        EXPECT_GT(colon, 0u) << line;
        // Values may be aligned, and a unit or another form may follow the number.
        const std::string value = line.substr(line.find_first_not_of(' ', colon + 1));
        // Only the first word is kept, so "442 bytes" and "442" both count as 442.
        values.push_back(value.substr(0, value.find(' ')));
    }
    const auto shows = [&](const std::string& value) {
        return std::find(values.begin(), values.end(), value) != values.end();
    };
    // The file length, the spare bytes and the directory length 442 must each appear as some
    // field's value, under whatever label.
    EXPECT_TRUE(shows(std::to_string(bytes.size()))) << run.out;
    EXPECT_TRUE(shows("10")) << run.out;  // spare directory bytes
    EXPECT_TRUE(shows(std::to_string(3 * 144 + 10))) << run.out;
    ASSERT_EQ(problems.size(), 1u) << run.out;
    EXPECT_TRUE(namesEntry(problems[0], 1, "a.txt")) << run.out;
}

}  // namespace
}  // namespace kdat_e2e
