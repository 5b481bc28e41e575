// kdat test: every entry checked, each problem on its own line, a count per
// archive, and nothing written.
#include <nlohmann/json.hpp>

#include "tests/e2e/kdat/kdat_fixture.h"
#include "tests/support/noise.h"

namespace kdat_e2e {
namespace {

using TestCommand = KdatTest;

// Each damaged entry should yield one line for its first problem. #2 fails both the name check and
// the size check, #3 has a size past the end and a bad payload, and #4 has only a bad payload.
// That gives 3 problems among 5 entries.
TEST_F(TestCommand, ReportsTheFirstProblemOfEachEntryInOrder) {
    Entry unsafeAndPastEnd("..\\up.txt", "up");
    unsafeAndPastEnd.size = 9999;  // the name is checked before the payload
    Entry pastEndAndCorrupt("broken.bin", "whatever", true);
    pastEndAndCorrupt.payload = "not a stream";
    // With a packedSize past the end and a payload that does not decompress, only the past-end
    // problem is expected for #3, so that check is reported ahead of decompression.
    pastEndAndCorrupt.packedSize = 9999;
    Entry corrupt("corrupt.bin", "whatever", true);
    corrupt.payload = "not a stream";
    writeArchive(
        {Entry("fine.txt", "fine"), unsafeAndPastEnd, pastEndAndCorrupt, corrupt, Entry("fine.z", "fine", true)});
    // Problems found give status 1, which is distinct from the status 2 that the usage and open
    // errors in the other tests give.
    const RunResult run = kdat({"test", "test.dat"});
    EXPECT_EQ(run.status, 1) << describe(run);
    // Standard output carries only the per-archive count; each problem goes to standard error.
    EXPECT_EQ(run.out, "test.dat: 5 entries, 3 problems\n");
    EXPECT_EQ(run.err,
              "kdat: test.dat: #2 ..\\up.txt: unsafe name\n"
              "kdat: test.dat: #3 broken.bin: payload reaches past the end of the file\n"
              "kdat: test.dat: #4 corrupt.bin: compressed data is corrupt\n");
    // The empty tree() bears out that test writes nothing out, however many entries fail.
    EXPECT_EQ(tree(), (std::map<std::string, std::string>{}));
}

// Quiet drops the count line only. A sound archive then prints nothing with status 0, and a bad
// one still prints its error lines and makes the status 1.
TEST_F(TestCommand, QuietLeavesOnlyTheProblems) {
    Entry corrupt("corrupt.bin", "whatever", true);
    corrupt.payload = "not a stream";
    writeArchive({Entry("one.txt", "1")}, {}, "sound.dat");
    writeArchive({corrupt}, {}, "bad.dat");
    // Both spellings of the option go through the same checks.
    for (const std::string quiet : {"-q", "--quiet"}) {
        SCOPED_TRACE(quiet);
        const RunResult sound = kdat({"test", quiet, "sound.dat"});
        EXPECT_EQ(sound.status, 0) << describe(sound);
        EXPECT_EQ(sound.out, "");
        EXPECT_EQ(sound.err, "");
        // sound.dat comes first here, so this also shows that quiet suppresses a sound archive's
        // line when it sits beside a bad one.
        const RunResult bad = kdat({"test", quiet, "sound.dat", "bad.dat"});
        EXPECT_EQ(bad.status, 1) << describe(bad);
        EXPECT_EQ(bad.out, "");
        EXPECT_EQ(bad.err, "kdat: bad.dat: #1 corrupt.bin: compressed data is corrupt\n");
    }
}

// One line of JSON per archive: the problems as text mode's error lines
// tell them, each entry's name as list --json gives it, and nothing on
// standard error.
TEST_F(TestCommand, JsonGivesEachArchivesProblemsOnOneLine) {
    Entry unsafe("..\\up.txt", "up");
    Entry corrupt("caf\xe9\x01.bin", "whatever", true);  // neither UTF-8 nor free of control bytes
    corrupt.payload = "not a stream";
    Entry pastEnd("broken.bin", "whatever");
    pastEnd.size = 9999;
    writeArchive({Entry("fine.txt", "fine"), unsafe, corrupt, Entry("fine.z", "fine", true), pastEnd}, {}, "bad.dat");
    writeArchive({Entry("one.txt", "1")}, {}, "sound.dat");

    // One run over two archives gives one JSON object per line, in argument order. Status 1 comes
    // from bad.dat's problems, and nothing goes to standard error even though there are problems.
    const RunResult run = kdat({"test", "--json", "bad.dat", "sound.dat"});
    EXPECT_EQ(run.status, 1) << describe(run);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    const auto bad = nlohmann::ordered_json::parse(lines[0]);
    std::vector<std::string> keys;
    for (const auto& item : bad.items()) keys.push_back(item.key());
    // ordered_json keeps the keys in the order they were written, so this checks the field order
    // as well as the set of fields.
    EXPECT_EQ(keys, (std::vector<std::string>{"archive", "entries", "sharing", "problems"}));
    EXPECT_EQ(bad["archive"], "bad.dat");
    EXPECT_EQ(bad["entries"], 5);
    // This compares parsed values, so the key order of sound.dat's line is not checked here, only
    // its values: zero sharing and an empty problems array.
    EXPECT_EQ(nlohmann::json::parse(lines[1]), nlohmann::json::parse(R"({"archive":"sound.dat","entries":1,"sharing":0,"problems":[]})"));

    // The entries of list --json and the text-mode error lines serve as the reference each JSON
    // problem is matched against.
    const auto listed = nlohmann::json::parse(kdat({"list", "--json", "bad.dat"}).out)["entries"];
    const std::vector<std::string> errors = linesOf(kdat({"test", "bad.dat"}).err);
    const auto& problems = bad["problems"];
    ASSERT_EQ(problems.size(), errors.size()) << run.out;
    std::vector<int> numbers;
    for (std::size_t i = 0; i < problems.size(); ++i) {
        const auto& problem = problems[i];
        const int number = problem["number"];
        numbers.push_back(number);
        // Problem numbers count from 1, as in "#2", so 1 is taken off to index the listed entries.
        const auto& entry = listed[static_cast<std::size_t>(number - 1)];
        EXPECT_EQ(problem["name"], entry["name"]);
        EXPECT_EQ(problem.contains("nameBytes"), entry.contains("nameBytes"));
        // value() with an empty default makes an absent nameBytes compare as "", while the line
        // above checks that it is absent in both places.
        EXPECT_EQ(problem.value("nameBytes", ""), entry.value("nameBytes", ""));
        const std::string prefix = "kdat: bad.dat: #" + std::to_string(number) + " ";
        EXPECT_TRUE(errors[i].starts_with(prefix)) << errors[i];
        // The text line must end in ": " followed by the very problem text the JSON gives.
        EXPECT_TRUE(errors[i].ends_with(": " + problem["problem"].get<std::string>())) << errors[i];
    }
    // #2 has the unsafe name, #3 the corrupt payload and #5 the past-end size; #1 and #4 are sound
    // and not listed.
    EXPECT_EQ(numbers, (std::vector<int>{2, 3, 5}));
    // problems[1] is entry #3, so it is the problem that carries the raw-byte form of its name.
    EXPECT_EQ(problems[1]["nameBytes"], "636166e9012e62696e");
    EXPECT_EQ(problems[1]["problem"], "compressed data is corrupt");
}

// An archive that cannot be opened gets an error line on standard error and no JSON line, and it
// makes the status 2. The archive after it is still tested and gets its line.
TEST_F(TestCommand, JsonLeavesAnArchiveThatDoesNotOpenToItsErrorLine) {
    writeArchive({Entry("one.txt", "1")}, {}, "sound.dat");
    const RunResult run = kdat({"test", "--json", "missing.dat", "sound.dat"});
    EXPECT_EQ(run.status, 2) << describe(run);
    const std::vector<std::string> errors = linesOf(run.err);
    ASSERT_EQ(errors.size(), 1u) << run.err;
    EXPECT_TRUE(errors[0].starts_with("kdat: missing.dat: ")) << run.err;
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 1u) << run.out;
    EXPECT_EQ(nlohmann::json::parse(lines[0])["archive"], "sound.dat");
}

// Quiet and --json together are refused before any archive is read: status 2, nothing on standard
// output, and a single error line holding the test command's usage.
TEST_F(TestCommand, QuietWithJsonIsAUsageError) {
    writeArchive({Entry("one.txt", "1")}, {}, "sound.dat");
    for (const std::string quiet : {"-q", "--quiet"}) {
        SCOPED_TRACE(quiet);
        const RunResult run = kdat({"test", "--json", quiet, "sound.dat"});
        EXPECT_EQ(run.status, 2) << describe(run);
        EXPECT_EQ(run.out, "");
        ASSERT_EQ(linesOf(run.err).size(), 1u) << run.err;
        EXPECT_TRUE(run.err.starts_with("kdat: ")) << run.err;
        EXPECT_NE(run.err.find("; usage: kdat test "), std::string::npos) << run.err;
    }
}

TEST_F(TestCommand, ChecksLargeStreamsWhole) {
    // Damage only in the check value at the end of a long stream.
    const std::string content = fixture::noise(4 << 20, 3);
    // The damaged entry holds the same content as the sound one, so the flipped bit below is the
    // only difference between them.
    Entry damaged("late.bin", content, true);
    std::string stream = fixture::compressZlib(content);
    // XOR with 0x01 flips only the lowest bit of the stream's last byte. Only a check that reads
    // the stream to its very end can notice this.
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
