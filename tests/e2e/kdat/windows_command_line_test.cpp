// kdat.exe's command line under wine: arguments read in UTF-16, options
// after '-' alone, wildcards expanded in the archives a command reads, and
// names and paths in the lines and the JSON. The runs go through pipes,
// where a line keeps the bytes of its encoding: the ANSI code page (1252
// under LC_ALL=C.UTF-8), or UTF-8 with --name-encoding.
#include <nlohmann/json.hpp>

#include "tests/e2e/kdat/windows_kdat_fixture.h"

namespace kdat_e2e {
namespace {

constexpr char kJapan[] = "\xe6\x97\xa5\xe6\x9c\xac";   // 日本, which code page 1252 cannot spell
constexpr char kOutput[] = "\xe5\x87\xba\xe5\x8a\x9b";  // 出力
constexpr char kCafe[] = "caf\xc3\xa9";                 // café in UTF-8; "caf\xe9" in code page 1252

TEST_F(WindowsKdat, ArgumentsOutsideTheCodePageNameTheirFiles) {
    writeArchive({Entry("models\\hero.mdl", "hero"), Entry("readme.txt", "read me")}, {},
                 std::string(kJapan) + ".dat");

    const RunResult listed = windowsRun({"list", std::string(kJapan) + ".dat"});
    EXPECT_EQ(listed.status, 0) << describe(listed);
    EXPECT_EQ(listed.err, "");
    EXPECT_NE(listed.out.find("  models\\hero.mdl\r\n"), std::string::npos) << listed.out;

    const RunResult extracted = windowsRun({"extract", "-C", kOutput, std::string(kJapan) + ".dat"});
    EXPECT_EQ(extracted.status, 0) << describe(extracted);
    EXPECT_EQ(extracted.err, "");
    // The archive's path in an ANSI line: '?' for what the code page lacks.
    EXPECT_EQ(unixLines(extracted.out), "x models\\hero.mdl\nx readme.txt\n??.dat: 2 written, 0 skipped, 0 failed\n");
    const std::map<std::string, std::string> expected = {
        {"models", kFolder}, {"models/hero.mdl", "hero"}, {"readme.txt", "read me"}};
    EXPECT_EQ(tree({}, kOutput), expected);

    // A missing archive named in the lines: the code page's spelling where it
    // has one, as a char main would have been given it; UTF-8 when the names,
    // and so the lines, are UTF-8.
    const RunResult missing = windowsRun({"info", std::string(kCafe) + ".dat", std::string(kJapan) + "2.dat"});
    EXPECT_EQ(missing.status, 2) << describe(missing);
    const std::vector<std::string> lines = linesOf(unixLines(missing.err));
    ASSERT_EQ(lines.size(), 2u) << missing.err;
    EXPECT_TRUE(lines[0].starts_with("kdat: caf\xe9.dat: cannot open: ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("kdat: ??2.dat: cannot open: ")) << lines[1];
    const RunResult missingUtf8 = windowsRun({"list", "--name-encoding", "CP1252", std::string(kJapan) + "2.dat"});
    EXPECT_EQ(missingUtf8.status, 2) << describe(missingUtf8);
    EXPECT_TRUE(missingUtf8.err.starts_with("kdat: " + std::string(kJapan) + "2.dat: cannot open: ")) << missingUtf8.err;
}

// "/x" is a path, as on POSIX, and so is a host path that starts with '/'
// (on wine's drive Z:, the host's root).
TEST_F(WindowsKdat, OptionsBeginWithADashAlone) {
    writeArchive({Entry("readme.txt", "read me")}, {}, "good.dat");
    const RunResult run = windowsRun({"list", "/x", pathOf("good.dat")});
    EXPECT_EQ(run.status, 2) << describe(run);
    EXPECT_TRUE(run.err.starts_with("kdat: /x: cannot open: ")) << run.err;
    EXPECT_NE(run.out.find(pathOf("good.dat") + ":\r\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  readme.txt\r\n"), std::string::npos) << run.out;

    const RunResult option = windowsRun({"list", "/json", "good.dat"});
    EXPECT_EQ(option.status, 2) << describe(option);
    EXPECT_TRUE(option.err.starts_with("kdat: /json: cannot open: ")) << option.err;
}

// The archive operands of list, info, test and extract are expanded as a
// shell would; a glob of entry names reaches kdat as typed, even where it
// would match a file of the folder.
TEST_F(WindowsKdat, WildcardsExpandInTheArchivesACommandReads) {
    const std::vector<Entry> entries = {Entry("c.txt", "see"), Entry("d.bin", "dee")};
    for (const char* name : {"b.dat", "A.dat", ".hidden.dat", "sub/one.dat", "sub/two.DAT"})
        writeArchive(entries, {}, name);
    writeBytes("not an archive", "c.txt");

    const RunResult tested = windowsRun({"test", "*.dat", "sub\\*.dat", "none*.dat", "s?b/t*"});
    EXPECT_EQ(tested.status, 2) << describe(tested);
    EXPECT_EQ(unixLines(tested.out),
              "A.dat: 2 entries, 0 problems\n"
              "b.dat: 2 entries, 0 problems\n"
              "sub\\one.dat: 2 entries, 0 problems\n"
              "sub\\two.DAT: 2 entries, 0 problems\n");
    EXPECT_TRUE(tested.err.starts_with("kdat: none*.dat: cannot open: ")) << tested.err;
    EXPECT_NE(tested.err.find("kdat: s?b/t*: cannot open: "), std::string::npos) << tested.err;

    const RunResult hidden = windowsRun({"list", "-i", "*.txt", ".*"});
    EXPECT_EQ(hidden.status, 0) << describe(hidden);
    EXPECT_EQ(hidden.err, "");
    EXPECT_EQ(unixLines(hidden.out),
              "   #  Kind    Size  Packed  Offset      Name\n"
              "   1  stored     3       -  0x00000010  c.txt\n"
              "1 entry, 3 bytes, 3 bytes in the archive\n");
}

// A name in the ANSI code page is the same name in every output: the table
// and extract give its bytes, JSON its characters (with the bytes), and an
// argument typed in any script matches it.
TEST_F(WindowsKdat, NamesAndTheirGlobsAreInTheCodePage) {
    writeArchive({Entry("caf\xe9.txt", "coffee"), Entry("tea.txt", "tea")});

    const RunResult json = windowsRun({"list", "--json", "test.dat"});
    EXPECT_EQ(json.status, 0) << describe(json);
    const nlohmann::json listed = nlohmann::json::parse(json.out);
    EXPECT_EQ(listed["entries"][0]["name"], std::string(kCafe) + ".txt");
    EXPECT_EQ(listed["entries"][0]["nameBytes"], "636166e92e747874");
    EXPECT_EQ(listed["entries"][1]["name"], "tea.txt");
    EXPECT_FALSE(listed["entries"][1].contains("nameBytes"));

    const RunResult chosen = windowsRun({"extract", "-C", "out", "-i", std::string(kCafe) + "*", "test.dat"});
    EXPECT_EQ(chosen.status, 0) << describe(chosen);
    EXPECT_EQ(chosen.err, "");
    EXPECT_EQ(unixLines(chosen.out), "x caf\xe9.txt\ntest.dat: 1 written, 0 skipped, 0 failed\n");
    EXPECT_EQ(tree({}, "out"), (std::map<std::string, std::string>{{std::string(kCafe) + ".txt", "coffee"}}));
}

}  // namespace
}  // namespace kdat_e2e
