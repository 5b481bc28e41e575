// kdat list --stack: the winners of a stack of layers, each once, with the
// layer each comes from.
#include <nlohmann/json.hpp>

#include "tests/e2e/kdat/kdat_stack_fixture.h"

namespace kdat_e2e {
namespace {

using ListStack = StackTest;

// Runs every shared stack case through list --json and checks each entry's name, layer and size
// against that case's winners, in order, so list agrees with extract on the same cases.
TEST_F(ListStack, ShowsEachWinnerOnceWithItsLayer) {
    for (const StackCase& one : stackCases()) {
        SCOPED_TRACE(one.what);
        const std::vector<std::string> layers = writeLayers(one.layers);
        std::vector<std::string> options = one.options;
        // Appended after the case's own options: kdatOnStack places all options before the layer
        // paths, so --json still comes before them.
        options.push_back("--json");
        const RunResult run = kdatOnStack("list", options, layers);
        ASSERT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(run.err, "");
        const nlohmann::json listing = nlohmann::json::parse(run.out);
        // The listing echoes the layer paths exactly as they were passed, in load order.
        EXPECT_EQ(listing["layers"], nlohmann::json(layers));
        // Each entry becomes one string, such as "b.txt from mod.dat, 5 bytes", so a mismatch
        // shows the whole winner at once; the size is the unpacked length, so a packed winner like
        // "mod b" must report 5.
        std::vector<std::string> found;
        for (const auto& entry : listing["entries"])
            found.push_back(entry["name"].get<std::string>() + " from " + entry["layer"].get<std::string>() + ", " +
                            std::to_string(entry["size"].get<int>()) + " bytes");
        std::vector<std::string> expected;
        for (const Winner& winner : one.winners)
            expected.push_back(winner.name + " from " + winner.layer + ", " + std::to_string(winner.bytes.size()) +
                               " bytes");
        EXPECT_EQ(found, expected);
        // Emptied and remade so each case starts from a bare folder, with no layer or output of an
        // earlier case left behind.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
}

// Only winners appear: base's readme.txt loses to README.TXT and base's packed keys.ini to the
// work folder's file. The totals add up to 10 + 9 + 5 = 24.
TEST_F(ListStack, PrintsTheLayerColumnAndNoRecordForAFolderFile) {
    // A 300-byte packed copy that the work folder hides; the row must show the folder file's 9
    // bytes instead.
    Entry keys = packed("cfg\\keys.ini", std::string(300, 'k'));
    const std::vector<std::string> layers =
        writeLayers({archiveLayer("base.dat", {Entry("readme.txt", "twelve bytes"), keys}),
                     archiveLayer("mods/mod one.dat", {Entry("x.txt", "mod x"), Entry("README.TXT", "mod readme")}),
                     folderLayer("work", {{"cfg/keys.ini", "work keys"}})});
    const RunResult run = kdatOnStack("list", {}, layers);
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.err, "");
    // An offset of 0x15 is 21, just past x.txt's 5 bytes at 0x10, since entry #2 follows #1 in
    // "mod one.dat". The layer column is padded to its widest path.
    EXPECT_EQ(run.out,
              "   #  Kind    Size  Packed  Offset      Layer             Name\n"
              "   2  stored    10       -  0x00000015  mods/mod one.dat  README.TXT\n"
              "   -  file       9       -  -           work              cfg\\keys.ini\n"
              "   1  stored     5       -  0x00000010  mods/mod one.dat  x.txt\n"
              "3 entries, 24 bytes, 24 bytes in the layers\n");

    const RunResult json = kdatOnStack("list", {"--json"}, layers);
    EXPECT_EQ(json.status, 0) << describe(json);
    // Keyed by name so the checks do not depend on JSON order; a count of 3 also shows no hidden
    // entry slipped in.
    std::map<std::string, nlohmann::json> byName;
    const nlohmann::json listing = nlohmann::json::parse(json.out);
    for (const auto& entry : listing["entries"]) byName[entry["name"].get<std::string>()] = entry;
    ASSERT_EQ(byName.size(), 3u) << json.out;
    // A stored entry reports packedSize 0, and offset 21 is the table's 0x15.
    EXPECT_EQ(byName["README.TXT"], nlohmann::json::parse(R"({"number":2,"name":"README.TXT","kind":"stored",
        "size":10,"packedSize":0,"offset":21,"layer":"mods/mod one.dat"})"));
    // A folder file has null for its number, packedSize and offset, not 0.
    EXPECT_EQ(byName["cfg\\keys.ini"], nlohmann::json::parse(R"({"number":null,"name":"cfg\\keys.ini","kind":"file",
        "size":9,"packedSize":null,"offset":null,"layer":"work"})"));
}

// Sorting by size runs across layers, largest first: 3000, 2048, then 1. --human shows 3000 as
// 3.0K and 2048 as 2.0K. There are five lines: the header, three rows and the totals.
TEST_F(ListStack, SortsAndShowsSizesAsListDoes) {
    const std::vector<std::string> layers =
        writeLayers({archiveLayer("base.dat", {Entry("b.bin", std::string(3000, 'b')), Entry("c.bin", "c")}),
                     archiveLayer("mod.dat", {packed("a.bin", std::string(2048, 'a'))})});
    const RunResult run = kdatOnStack("list", {"--sort", "size", "--human"}, layers);
    EXPECT_EQ(run.status, 0) << describe(run);
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 5u) << run.out;
    EXPECT_TRUE(lines[1].ends_with("base.dat  b.bin")) << lines[1];
    EXPECT_NE(lines[1].find("3.0K"), std::string::npos) << lines[1];
    EXPECT_TRUE(lines[2].ends_with("mod.dat   a.bin")) << lines[2];
    EXPECT_NE(lines[2].find("2.0K"), std::string::npos) << lines[2];
    EXPECT_TRUE(lines[3].ends_with("base.dat  c.bin")) << lines[3];
}

// Names in the list file resolve against its own folder, so base.dat means game/base.dat. Comment
// and blank lines are skipped, and its layers load before the operand mine.dat. a.txt wins from
// patch.dat and b.txt from mine.dat.
TEST_F(ListStack, ReadsLayersFromAListFileBeforeTheOperands) {
    writeLayers({archiveLayer("game/base.dat", {Entry("a.txt", "base"), Entry("b.txt", "base")}),
                 archiveLayer("game/patch.dat", {Entry("a.txt", "patch"), Entry("b.txt", "patch")}),
                 archiveLayer("mine.dat", {Entry("b.txt", "mine")})});
    writeBytes("# the game's own, then its patch\nbase.dat\n\npatch.dat\n", "game/layers.txt");
    const RunResult run = kdat({"list", "--stack", "--json", "--layers", "game/layers.txt", "mine.dat"});
    ASSERT_EQ(run.status, 0) << describe(run);
    const nlohmann::json listing = nlohmann::json::parse(run.out);
    ASSERT_EQ(listing["layers"].size(), 3u) << run.out;
    ASSERT_EQ(listing["entries"].size(), 2u) << run.out;
    // Compared with the echoed layer rather than a fixed spelling, because only its ending is
    // known here.
    EXPECT_EQ(listing["entries"][0]["layer"], listing["layers"][1]);
    EXPECT_TRUE(listing["entries"][0]["layer"].get<std::string>().ends_with("patch.dat")) << run.out;
    EXPECT_EQ(listing["entries"][1]["layer"], "mine.dat");
}

// A stack without one of its layers is not the stack the game sees.
TEST_F(ListStack, AMissingLayerListsNothing) {
    writeLayers({archiveLayer("base.dat", {Entry("a.txt", "base")})});
    const RunResult run = kdatOnStack("list", {}, {"base.dat", "gone.dat"});
    // Status 2 and an empty stdout: the stack is refused as a whole.
    EXPECT_EQ(run.status, 2) << describe(run);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("gone.dat"), std::string::npos) << run.err;
}

// A list of layers that cannot be read, or names none, is no stack at all.
TEST_F(ListStack, AListOfLayersThatGivesNoneListsNothing) {
    // Only a comment and a blank line, so no layer is named.
    writeBytes("# nothing loaded yet\n\n", "empty.txt");
    const RunResult empty = kdat({"list", "--stack", "--layers", "empty.txt"});
    EXPECT_EQ(empty.status, 2) << describe(empty);
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err, "kdat: empty.txt: the list names no layer\n");
    // An unreadable list gives exactly one error line, even with base.dat also given as an
    // operand.
    const RunResult missing = kdat({"list", "--stack", "--layers", "missing.txt", "base.dat"});
    EXPECT_EQ(missing.status, 2) << describe(missing);
    EXPECT_EQ(missing.out, "");
    EXPECT_TRUE(missing.err.starts_with("kdat: missing.txt: cannot read the list of layers: ")) << missing.err;
    EXPECT_EQ(linesOf(missing.err).size(), 1u) << missing.err;
}

// A name repeated within one layer and a name refused there are told once,
// however often the stack's names are read.
TEST_F(ListStack, TellsAlayersOwnFaultsOnce) {
    const std::vector<std::string> layers =
        writeLayers({archiveLayer("base.dat", {Entry("a.txt", "first"), Entry("A.TXT", "second"), Entry("..\\up.txt", "x")}),
                     archiveLayer("mod.dat", {Entry("b.txt", "mod")})});
    const RunResult run = kdatOnStack("list", {"--json"}, layers);
    const std::vector<std::string> lines = linesOf(run.err);
    ASSERT_EQ(lines.size(), 2u) << describe(run);
    // The first line names both clashing entries, #1 and #2; the second names the refused #3.
    EXPECT_NE(lines[0].find("entries #1 and #2"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("#3"), std::string::npos) << lines[1];
    const nlohmann::json listing = nlohmann::json::parse(run.out);
    ASSERT_EQ(listing["entries"].size(), 2u) << run.out;
    // The folder's spelling is the first entry's; the file the last one's.
    EXPECT_EQ(listing["entries"][0]["name"], "a.txt");
    // The spelling comes from #1 and the number from #2, whose bytes are "second".
    EXPECT_EQ(listing["entries"][0]["number"], 2);
}

}  // namespace
}  // namespace kdat_e2e
