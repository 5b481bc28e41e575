// kdat extract --stack: the game's view of a stack of layers written once,
// each winner from its layer, nothing a higher layer hides.
#include "tests/e2e/kdat/kdat_stack_fixture.h"

namespace kdat_e2e {
namespace {

using ExtractStack = StackTest;

Files expectedTree(const std::vector<Winner>& winners) {
    Files files;
    for (const Winner& winner : winners) {
        std::string path = winner.name;
        std::replace(path.begin(), path.end(), '\\', '/');
        files[path] = winner.bytes;
    }
    return files;
}

TEST_F(ExtractStack, WritesEachWinnerOnceFromItsLayer) {
    for (const StackCase& one : stackCases()) {
        SCOPED_TRACE(one.what);
        const std::vector<std::string> layers = writeLayers(one.layers);
        std::vector<std::string> options = one.options;
        options.insert(options.end(), {"-C", "out"});
        const RunResult run = kdatOnStack("extract", options, layers);
        ASSERT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(filesBelow("out"), expectedTree(one.winners));
        EXPECT_EQ(linesOf(run.out).back(),
                  "stack: " + std::to_string(one.winners.size()) + " written, 0 skipped, 0 failed");
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
}

// A hidden copy is never read: one whose payload could not be read costs
// nothing, and the folder it would have made is never made.
TEST_F(ExtractStack, NeverReadsNorWritesWhatAHigherLayerHides) {
    Entry broken("maps\\one.map", "hidden", true);
    broken.payload = "not a zlib stream";
    const std::vector<std::string> layers =
        writeLayers({archiveLayer("base.dat", {broken, Entry("keep.txt", "base")}),
                     archiveLayer("mod.dat", {Entry("maps", "a file over the folder")})});
    const RunResult run = kdatOnStack("extract", {}, layers);
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "x keep.txt\nx maps\nstack: 2 written, 0 skipped, 0 failed\n");
    EXPECT_EQ(filesBelow(""), (Files{{"base.dat", fixture::readFile(pathOf("base.dat"))},
                                      {"keep.txt", "base"},
                                      {"maps", "a file over the folder"},
                                      {"mod.dat", fixture::readFile(pathOf("mod.dat"))}}));
}

TEST_F(ExtractStack, KeepExistingLeavesFilesAlone) {
    const std::vector<std::string> layers =
        writeLayers({archiveLayer("base.dat", {Entry("a.txt", "base a"), Entry("b.txt", "base b")}),
                     folderLayer("work", {{"b.txt", "work b"}})});
    writeTree("out", {{"a.txt", "mine"}});
    const RunResult run = kdatOnStack("extract", {"-k", "-C", "out"}, layers);
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.out, "x b.txt\nstack: 1 written, 1 skipped, 0 failed\n");
    EXPECT_EQ(filesBelow("out"), (Files{{"a.txt", "mine"}, {"b.txt", "work b"}}));
}

// A folder layer's file has no number: its line names the layer and the file.
TEST_F(ExtractStack, AFolderFileThatCannotBePlacedIsToldWithItsLayer) {
    const std::vector<std::string> layers =
        writeLayers({archiveLayer("base.dat", {Entry("a.txt", "base a")}), folderLayer("work", {{"cfg/keys.ini", "k"}})});
    fs::create_directories(pathOf("out/cfg/keys.ini"));
    const RunResult run = kdatOnStack("extract", {"-C", "out"}, layers);
    EXPECT_EQ(run.status, 1) << describe(run);
    EXPECT_EQ(run.err, "kdat: work: cfg\\keys.ini: not a file in the way: cfg/keys.ini\n");
    EXPECT_EQ(run.out, "x a.txt\nstack: 1 written, 0 skipped, 1 failed\n");
}

TEST_F(ExtractStack, AMissingLayerWritesNothing) {
    writeLayers({archiveLayer("base.dat", {Entry("a.txt", "base")})});
    const RunResult run = kdatOnStack("extract", {"-C", "out"}, {"base.dat", "gone.dat"});
    EXPECT_EQ(run.status, 2) << describe(run);
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(pathOf("out")));
}

// Inside one layer, a repeated name gives its last entry and a refused name
// nothing, each told once.
TEST_F(ExtractStack, ALayersOwnFaultsAreToldOnce) {
    const std::vector<std::string> layers = writeLayers(
        {archiveLayer("base.dat", {Entry("a.txt", "first"), Entry("A.TXT", "second"), Entry("..\\up.txt", "x")}),
         archiveLayer("mod.dat", {Entry("b.txt", "mod")})});
    const RunResult run = kdatOnStack("extract", {"-C", "out"}, layers);
    ASSERT_EQ(linesOf(run.err).size(), 2u) << describe(run);
    EXPECT_EQ(filesBelow("out"), (Files{{"a.txt", "second"}, {"b.txt", "mod"}}));
    EXPECT_FALSE(fs::exists(pathOf("up.txt")));
}

// A winner's name may reach another layer's archive, which is read still.
TEST_F(ExtractStack, NeverReplacesAnyLayersArchive) {
    const std::vector<std::string> layers = writeLayers(
        {archiveLayer("base.dat", {Entry("a.txt", "base")}), archiveLayer("mod.dat", {Entry("base.dat", "mod")})});
    const std::string base = fixture::readFile(pathOf("base.dat"));
    const RunResult run = kdatOnStack("extract", {}, layers);
    EXPECT_EQ(run.status, 1) << describe(run);
    EXPECT_EQ(run.err, "kdat: mod.dat: #1 base.dat: would replace the archive itself\n");
    EXPECT_EQ(fixture::readFile(pathOf("base.dat")), base);
    EXPECT_EQ(fixture::readFile(pathOf("a.txt")), "base");
}

TEST_F(ExtractStack, AnIncludeThatChoosesNothingIsToldForTheStack) {
    const std::vector<std::string> layers = writeLayers({archiveLayer("base.dat", {Entry("a.txt", "base")})});
    const RunResult run = kdatOnStack("extract", {"-C", "out", "-i", "*.ini"}, layers);
    EXPECT_EQ(run.status, 1) << describe(run);
    EXPECT_EQ(run.err, "kdat: stack: no entry matches *.ini\n");
}

}  // namespace
}  // namespace kdat_e2e
