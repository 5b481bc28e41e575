// Payloads that records share or overlap, told by info and test, and the
// bounds extract keeps before it writes anything: a small archive whose
// records all point at one stream of zeros (a bomb), and archives whose
// files no disk has room for.
#include <nlohmann/json.hpp>

#include <regex>

#include "tests/e2e/kdat/kdat_fixture.h"

namespace kdat_e2e {
namespace {

using SharedPayloads = KdatTest;

constexpr int kBombEntries = 41;
constexpr std::size_t kBombZeros = 256 * 1024;

// Records that all point at one zlib stream of zeros, stored once.
std::vector<Entry> bombEntries() {
    std::vector<Entry> entries;
    for (int i = 0; i < kBombEntries; ++i) {
        entries.emplace_back("bomb\\" + std::to_string(i + 1) + ".bin", std::string(kBombZeros, '\0'), true);
        if (i > 0) entries.back().samePayloadAs = 0;
    }
    return entries;
}

// "#1, #2, ... and #41"
std::string bombNumbers() {
    std::string numbers;
    for (int i = 1; i < kBombEntries; ++i) numbers += (i > 1 ? ", #" : "#") + std::to_string(i);
    return numbers + " and #" + std::to_string(kBombEntries);
}

// The line that refuses it, its figures taken from the file written.
std::string bombRefusal(const std::string& path, std::uint64_t archiveBytes) {
    const std::uint64_t output = std::uint64_t{kBombEntries} * kBombZeros;
    return "kdat: " + path + ": refused: extracting it would write 11M bytes, " + std::to_string(output / archiveBytes) +
           " times its size, from entries that share or overlap payloads; --force extracts it anyway\n";
}

TEST_F(SharedPayloads, InfoAndTestTellTheBomb) {
    writeArchive(bombEntries(), {}, "bomb.dat");
    const std::size_t packed = fixture::compressZlib(std::string(kBombZeros, '\0')).size();
    const std::string shared =
        "entries " + bombNumbers() + " share one payload: " + std::to_string(packed) + " bytes at 0x00000010";

    const RunResult info = kdat({"info", "bomb.dat"});
    EXPECT_EQ(info.status, 0) << describe(info);
    EXPECT_EQ(linesOf(info.out).back(), "problem: " + shared);
    const RunResult json = kdat({"info", "--json", "bomb.dat"});
    EXPECT_EQ(json.status, 0) << describe(json);
    std::vector<int> numbers;
    for (int i = 1; i <= kBombEntries; ++i) numbers.push_back(i);
    nlohmann::json expected = nlohmann::json::object();
    expected["problem"] = "payloads-shared";
    expected["entries"] = numbers;
    expected["text"] = shared;
    EXPECT_EQ(nlohmann::json::parse(json.out)["problems"], nlohmann::json::array({expected}));

    // Sharing is no problem: test reads every entry and passes it.
    const RunResult test = kdat({"test", "bomb.dat"});
    EXPECT_EQ(test.status, 0) << describe(test);
    EXPECT_EQ(test.err, "");
    EXPECT_EQ(test.out, "bomb.dat: 41 entries, 0 problems, 40 sharing another entry's payload\n");
    const RunResult testJson = kdat({"test", "--json", "bomb.dat"});
    EXPECT_EQ(testJson.status, 0) << describe(testJson);
    EXPECT_EQ(nlohmann::json::parse(testJson.out),
              nlohmann::json::parse(R"({"archive":"bomb.dat","entries":41,"sharing":40,"problems":[]})"));
}

// Refused before anything of it is written, with status 2; the next
// archive is still extracted.
TEST_F(SharedPayloads, ExtractRefusesTheBombAndWritesNothingOfIt) {
    writeArchive(bombEntries(), {}, "bomb.dat");
    writeArchive({Entry("after.txt", "after")}, {}, "after.dat");
    const std::uint64_t bombBytes = fs::file_size(pathOf("bomb.dat"));

    const RunResult alone = kdat({"extract", "-C", "out", "bomb.dat"});
    EXPECT_EQ(alone.status, 2) << describe(alone);
    EXPECT_EQ(alone.out, "");
    EXPECT_EQ(alone.err, bombRefusal("bomb.dat", bombBytes));
    EXPECT_FALSE(fs::exists(pathOf("out")));

    const RunResult two = kdat({"extract", "-C", "out", "bomb.dat", "after.dat"});
    EXPECT_EQ(two.status, 2) << describe(two);
    EXPECT_EQ(two.err, bombRefusal("bomb.dat", bombBytes));
    EXPECT_EQ(two.out, "x after.txt\nafter.dat: 1 written, 0 skipped, 0 failed\n");
    EXPECT_EQ(filesBelow("out"), (Files{{"after.txt", "after"}}));

    const RunResult stack = kdat({"extract", "--stack", "-C", "out", "after.dat", "bomb.dat"});
    EXPECT_EQ(stack.status, 2) << describe(stack);
    EXPECT_EQ(stack.out, "");
    EXPECT_EQ(stack.err, bombRefusal("bomb.dat", bombBytes));
    EXPECT_EQ(filesBelow("out"), (Files{{"after.txt", "after"}}));
}

TEST_F(SharedPayloads, ForceExtractsTheBomb) {
    writeArchive(bombEntries(), {}, "bomb.dat");
    Files expected;
    for (int i = 1; i <= kBombEntries; ++i) expected["bomb/" + std::to_string(i) + ".bin"] = std::string(kBombZeros, '\0');
    for (const std::string force : {"-f", "--force"}) {
        SCOPED_TRACE(force);
        fs::remove_all(pathOf("out"));
        const RunResult run = kdat({"extract", "-q", force, "-C", "out", "bomb.dat"});
        EXPECT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(filesBelow("out") == expected);
    }
    fs::remove_all(pathOf("out"));
    const RunResult stack = kdat({"extract", "--stack", "-q", "--force", "-C", "out", "bomb.dat"});
    EXPECT_EQ(stack.status, 0) << describe(stack);
    EXPECT_TRUE(filesBelow("out") == expected);
}

// The bound looks at what the run would write: one entry of the bomb shares
// its payload with no other entry written.
TEST_F(SharedPayloads, EntriesChosenAloneAreNoBomb) {
    writeArchive(bombEntries(), {}, "bomb.dat");
    const RunResult run = kdat({"extract", "-C", "out", "-i", "bomb/7.bin", "bomb.dat"});
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(filesBelow("out") == (Files{{"bomb/7.bin", std::string(kBombZeros, '\0')}}));
}

// Two names for one file, as a game may have them: told, no problem, extracted.
TEST_F(SharedPayloads, APayloadSharedBelowTheBoundIsToldAndExtracted) {
    std::vector<Entry> entries = {Entry("a.txt", std::string(100, 'a')), Entry("b.txt", std::string(100, 'a')),
                                  Entry("c.txt", "cc"), Entry("d.txt", std::string(100, 'a'))};
    entries[1].samePayloadAs = 0;
    entries[3].samePayloadAs = 0;
    writeArchive(entries, {}, "x.dat");
    const std::string shared = "entries #1, #2 and #4 share one payload: 100 bytes at 0x00000010";

    const RunResult info = kdat({"info", "x.dat"});
    EXPECT_EQ(info.status, 0) << describe(info);
    EXPECT_EQ(linesOf(info.out).back(), "problem: " + shared);
    const auto problems = nlohmann::json::parse(kdat({"info", "--json", "x.dat"}).out)["problems"];
    ASSERT_EQ(problems.size(), 1u) << problems;
    EXPECT_EQ(problems[0]["problem"], "payloads-shared");
    EXPECT_EQ(problems[0]["entries"], nlohmann::json::array({1, 2, 4}));

    const RunResult test = kdat({"test", "x.dat"});
    EXPECT_EQ(test.status, 0) << describe(test);
    EXPECT_EQ(test.out, "x.dat: 4 entries, 0 problems, 2 sharing another entry's payload\n");

    const RunResult extract = kdat({"extract", "-q", "-C", "out", "x.dat"});
    EXPECT_EQ(extract.status, 0) << describe(extract);
    EXPECT_EQ(extract.err, "");
    const std::string a(100, 'a');
    EXPECT_EQ(filesBelow("out"), (Files{{"a.txt", a}, {"b.txt", a}, {"c.txt", "cc"}, {"d.txt", a}}));
}

struct OverlapCase {
    std::string what;
    std::vector<Entry> entries;
    Layout layout;
    std::vector<std::pair<std::string, std::string>> problems;  // info's kind and text, in order
    std::vector<int> testNumbers;                                // the entries test finds at fault
};

Entry at(Entry entry, std::uint32_t offset, std::optional<std::uint32_t> size = std::nullopt) {
    entry.offset = offset;
    entry.size = size;
    return entry;
}

// The payloads of the first entries lie from byte 16, one after the other.
std::vector<OverlapCase> overlapCases() {
    const Entry a("a.bin", std::string(100, 'a'));
    return {
        {"partly over another",
         {a, at(Entry("b.bin", std::string(100, 'b')), 66)},
         {},
         {{"payload-overlap", "#1 a.bin: payload overlaps that of #2 b.bin"},
          {"payload-overlap", "#2 b.bin: payload overlaps that of #1 a.bin"}},
         {1, 2}},
        {"the same offset, a shorter length",
         {a, Entry("fine.txt", "fine"), at(Entry("b.bin", ""), 16, 40)},
         {},
         {{"payload-overlap", "#1 a.bin: payload overlaps that of #3 b.bin"},
          {"payload-overlap", "#3 b.bin: payload overlaps that of #1 a.bin"}},
         {1, 3}},
        {"over the header",
         {at(Entry("head.bin", std::string(20, 'h')), 0), Entry("fine.txt", "fine")},
         {},
         {{"payload-over-header", "#1 head.bin: payload overlaps the header"}},
         {1}},
        {"over the directory",
         {Entry("fine.txt", "fine"), at(Entry("dir.bin", std::string(50, 'd')), 100)},
         {.directoryFirst = true},
         {{"payload-over-directory", "#2 dir.bin: payload overlaps the directory"}},
         {2}},
        {"a payload of no bytes overlaps nothing", {a, at(Entry("empty.txt", ""), 50)}, {}, {}, {}},
    };
}

// info tells every overlap; test takes it as its entry's problem, found
// before the payload is read, and fails the archive.
TEST_F(SharedPayloads, OverlapsAreProblemsOfTheirEntries) {
    for (const OverlapCase& one : overlapCases()) {
        SCOPED_TRACE(one.what);
        writeArchive(one.entries, one.layout, "x.dat");
        const RunResult info = kdat({"info", "x.dat"});
        EXPECT_EQ(info.status, 0) << describe(info);
        std::vector<std::string> lines, texts;
        for (const std::string& line : linesOf(info.out))
            if (line.starts_with("problem: ")) lines.push_back(line.substr(9));
        const auto json = nlohmann::json::parse(kdat({"info", "--json", "x.dat"}).out)["problems"];
        std::vector<std::pair<std::string, std::string>> problems;
        for (const auto& problem : json)
            problems.emplace_back(problem["problem"].get<std::string>(), problem["text"].get<std::string>());
        for (const auto& problem : one.problems) texts.push_back(problem.second);
        EXPECT_EQ(problems, one.problems);
        EXPECT_EQ(lines, texts);

        const RunResult test = kdat({"test", "x.dat"});
        std::string errors;
        for (const auto& [kind, text] : one.problems) errors += "kdat: x.dat: " + text + "\n";
        EXPECT_EQ(test.err, errors);
        EXPECT_EQ(test.status, one.testNumbers.empty() ? 0 : 1) << describe(test);
        EXPECT_EQ(test.out, "x.dat: " + std::to_string(one.entries.size()) + " entries, " +
                                std::to_string(one.testNumbers.size()) +
                                (one.testNumbers.size() == 1 ? " problem\n" : " problems\n"));
        const auto tested = nlohmann::json::parse(kdat({"test", "--json", "x.dat"}).out);
        std::vector<int> numbers;
        for (const auto& problem : tested["problems"]) numbers.push_back(problem["number"]);
        EXPECT_EQ(numbers, one.testNumbers);
    }
}

// Files past any disk's room, each with a payload of its own: no bomb,
// but more than the destination, not made yet, has room for. The free
// room is the host's figure.
TEST_F(SharedPayloads, ExtractRefusesWhatNoDiskHasRoomFor) {
    std::vector<Entry> entries;
    for (int i = 0; i < 8192; ++i) {
        entries.emplace_back("huge\\" + std::to_string(i) + ".bin", "z", true);
        entries.back().size = 0xFFFFFFFFu;
    }
    writeArchive(entries, {}, "huge.dat");
    writeArchive({Entry("after.txt", "after")}, {}, "after.dat");
    const RunResult run = kdat({"extract", "-C", "out/new", "huge.dat", "after.dat"});
    EXPECT_EQ(run.status, 2) << describe(run);
    const std::regex refusal(
        "kdat: huge\\.dat: refused: extracting it would write 32T bytes where out/new has ([0-9.]+[KMGTPE]? )?bytes "
        "free; --force extracts it anyway\n");
    EXPECT_TRUE(std::regex_match(run.err, refusal)) << run.err;
    EXPECT_EQ(filesBelow("out"), (Files{{"new/after.txt", "after"}}));
}

}  // namespace
}  // namespace kdat_e2e
