// An archive that kdat create made, opened in kdat-extract as a user at a
// keyboard would: the listing shows its entries in name order, and Space
// writes the very tree that was packed.
#include "tests/e2e/kdat-extract/e2e_fixture.h"
#include "tests/support/program_run.h"

namespace e2e {
namespace {

using CreatedArchive = ExtractorTest;

TEST_F(CreatedArchive, SpaceWritesTheTreeThatWasPacked) {
    std::string map;
    for (int row = 0; row < 300; ++row) map += "row " + std::to_string(row) + ": ##..~~..##\n";
    // In the archive's order: bytewise by name, '\' between folders.
    std::vector<fixture::Entry> entries = {
        {"Readme.txt", "read me\r\n"},
        {"data\\maps\\level1.map", map},
        {"data\\sounds\\door.wav", noise(20000, 3)},
        {"data\\zero", ""},
        {"empty.txt", ""},
    };
    for (fixture::Entry& entry : entries) entry.compressed = fixture::compressZlib(entry.content).size() < entry.content.size();
    std::map<std::string, std::string> packed;
    for (const fixture::Entry& entry : entries) {
        std::string path = entry.name;
        std::replace(path.begin(), path.end(), '\\', '/');
        packed[path] = entry.content;
        std::filesystem::create_directories(std::filesystem::path(pathOf("src/" + path)).parent_path());
        fixture::writeFile(pathOf("src/" + path), entry.content);
    }
    const fixture::RunResult created =
        fixture::runProgram(fixture::kdatPath(), {"create", "-q", "test.dat", "src"}, {.workFolder = folder_.string()});
    ASSERT_EQ(created.status, 0) << created.err;
    std::filesystem::remove_all(pathOf("src"));  // the entries are written beside the archive

    TerminalSession session({"test.dat"}, inFolder());
    const std::string opening = kBanner + loadingLine("test.dat") + page(entries, 0);
    ASSERT_EQ(session.take(opening.size()), opening);
    const std::string written = writingLine(0, entries[0]) + madeLine("data") + madeLine("data/maps") +
                          writingLine(1, entries[1]) + madeLine("data/sounds") + writingLine(2, entries[2]) +
                          writingLine(3, entries[3]) + writingLine(4, entries[4]);
    ASSERT_TRUE(session.type(" "));
    const std::string expected = written + page(entries, 0);
    EXPECT_EQ(session.take(expected.size()), expected);
    typeAndExpectTheEnd(session, "\x1b", "");

    std::map<std::string, std::string> files;
    for (const auto& [path, content] : tree())
        if (content != "<folder>") files[path] = content;
    EXPECT_EQ(files, packed);
}

}  // namespace
}  // namespace e2e
