// kdat info: the archive's numbers, and what is wrong with it, for a person
// and for a script.
#include <nlohmann/json.hpp>
#include <regex>

#include "tests/e2e/kdat/kdat_fixture.h"

namespace kdat_e2e {
namespace {

using InfoCommand = KdatTest;

// Two stored entries, one compressed, the directory 10 bytes longer than its records.
std::vector<Entry> threeEntries() {
    return {Entry("a.txt", "alpha"), Entry("b\\c.txt", "charlie"), Entry("z.bin", std::string(500, 'z'), true)};
}
const Layout kSpareBytes = {.directoryTailBytes = 10};

// The problem's wording is the program's: it need only name the entry, by number and name.
bool namesEntry(const std::string& problem, int number, const std::string& name) {
    const std::regex standalone("(^|[^0-9])" + std::to_string(number) + "([^0-9]|$)");
    return std::regex_search(problem, standalone) && problem.find(name) != std::string::npos;
}

TEST_F(InfoCommand, JsonHoldsTheArchivesNumbers) {
    const std::vector<Entry> entries = threeEntries();
    const std::string bytes = fixture::buildArchive(entries, kSpareBytes);
    writeBytes(bytes, "test.dat");
    const std::size_t packed = fixture::compressZlib(entries[2].content).size();

    const RunResult run = kdat({"info", "--json", "test.dat"});
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(linesOf(run.out).size(), 1u) << run.out;
    const auto info = nlohmann::ordered_json::parse(run.out);
    std::vector<std::string> keys;
    for (const auto& item : info.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"archive", "fileLength", "directoryOffset", "directoryLength",
                                              "spareDirectoryBytes", "entries", "stored", "compressed", "totalSize",
                                              "totalPackedSize", "problems"}));
    EXPECT_EQ(info["archive"], "test.dat");
    EXPECT_EQ(info["fileLength"], bytes.size());
    EXPECT_EQ(info["directoryOffset"], 16 + 5 + 7 + packed);
    EXPECT_EQ(info["directoryLength"], 3 * 144 + 10);
    EXPECT_EQ(info["spareDirectoryBytes"], 10);
    EXPECT_EQ(info["entries"], 3);
    EXPECT_EQ(info["stored"], 2);
    EXPECT_EQ(info["compressed"], 1);
    EXPECT_EQ(info["totalSize"], 5 + 7 + 500);
    EXPECT_EQ(info["totalPackedSize"], 5 + 7 + packed);
    EXPECT_EQ(info["problems"], nlohmann::json::array());
}

TEST_F(InfoCommand, JsonListsProblemsAndStillSucceeds) {
    std::vector<Entry> entries = threeEntries();
    entries[1].size = 100000;  // reaches past the end
    writeArchive(entries, {}, "bad.dat");
    writeArchive(entries, {.directoryLength = 4 * 144}, "cut.dat");
    const RunResult run = kdat({"info", "--json", "bad.dat", "cut.dat"});
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    const auto bad = nlohmann::json::parse(lines[0]);
    ASSERT_EQ(bad["problems"].size(), 1u) << lines[0];
    EXPECT_TRUE(namesEntry(bad["problems"][0], 2, "b\\c.txt")) << lines[0];
    const auto cut = nlohmann::json::parse(lines[1]);
    EXPECT_EQ(cut["archive"], "cut.dat");
    EXPECT_EQ(cut["directoryLength"], 4 * 144);
    ASSERT_FALSE(cut["problems"].empty()) << lines[1];
    EXPECT_NE(cut["problems"][0].get<std::string>().find("directory"), std::string::npos) << lines[1];
}

// The labels are the program's to choose: each line is "Label: value", and
// the values are the archive's numbers.
TEST_F(InfoCommand, TextHasOneFieldPerLineThenTheProblems) {
    std::vector<Entry> entries = threeEntries();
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
        EXPECT_TRUE(problems.empty()) << "a field after the problems: " << line;
        const std::size_t colon = line.find(": ");
        ASSERT_NE(colon, std::string::npos) << line;
        EXPECT_GT(colon, 0u) << line;
        // Values may be aligned, and a unit or another form may follow the number.
        const std::string value = line.substr(line.find_first_not_of(' ', colon + 1));
        values.push_back(value.substr(0, value.find(' ')));
    }
    const auto shows = [&](const std::string& value) {
        return std::find(values.begin(), values.end(), value) != values.end();
    };
    EXPECT_TRUE(shows(std::to_string(bytes.size()))) << run.out;
    EXPECT_TRUE(shows("10")) << run.out;  // spare directory bytes
    EXPECT_TRUE(shows(std::to_string(3 * 144 + 10))) << run.out;
    ASSERT_EQ(problems.size(), 1u) << run.out;
    EXPECT_TRUE(namesEntry(problems[0], 1, "a.txt")) << run.out;
}

}  // namespace
}  // namespace kdat_e2e
