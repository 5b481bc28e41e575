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
// nothing, each told once; the refused one is a problem, as extract has it.
TEST_F(ExtractStack, ALayersOwnFaultsAreToldOnce) {
    const std::vector<std::string> layers = writeLayers(
        {archiveLayer("base.dat", {Entry("a.txt", "first"), Entry("A.TXT", "second"), Entry("..\\up.txt", "x")}),
         archiveLayer("mod.dat", {Entry("b.txt", "mod")})});
    const RunResult run = kdatOnStack("extract", {"-C", "out"}, layers);
    EXPECT_EQ(run.status, 1) << describe(run);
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

// The work folder typed as a layer and as the destination: extracting would
// write the stack's view over the modder's own files. Refused before anything
// is written, however the destination is spelled or reached, and --force
// does not change it.
TEST_F(ExtractStack, NeverExtractsIntoOneOfItsFolderLayers) {
    const std::vector<std::string> layers = writeLayers(
        {archiveLayer("mod.dat", {Entry("a.txt", "mod a"), Entry("sub\\b.txt", "mod b")}),
         folderLayer("wk", {{"a.txt", "mine"}, {"sub/c.txt", "mine too"}})});
    fs::create_directory_symlink("wk", pathOf("lnk"));
    fs::create_directory_symlink("wk/sub", pathOf("sublnk"));
    const auto before = tree({});
    const std::string is = " is this layer of the stack, and extracting the stack would write over its files\n";
    const std::string inside = " lies inside this layer of the stack, and extracting the stack would write over its files\n";
    const struct {
        std::vector<std::string> options;
        std::string line;
    } cases[] = {
        {{"-C", "wk"}, "the destination wk" + is},
        {{"-C", "wk/sub"}, "the destination wk/sub" + inside},
        {{"-C", "wk/new/deeper"}, "the destination wk/new/deeper" + inside},
        {{"-C", "lnk"}, "the destination lnk" + is},
        {{"-C", "sublnk/new"}, "the destination sublnk/new" + inside},
        {{"-C", "./wk/../wk/"}, "the destination ./wk/../wk/" + is},
        {{"-C", "out/../wk/sub/.."}, "the destination out/../wk/sub/.." + is},
        {{"-C", pathOf("wk")}, "the destination " + pathOf("wk") + is},
        {{"--force", "-C", "wk"}, "the destination wk" + is},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const RunResult run = kdatOnStack("extract", c.options, layers);
        EXPECT_EQ(run.status, 2) << describe(run);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "kdat: wk: refused: " + c.line);
        EXPECT_EQ(tree({}), before);
    }
    const RunResult here =
        kdat({"extract", "--stack", "../../mod.dat", "../../wk"}, "wk/sub");
    EXPECT_EQ(here.status, 2) << describe(here);
    EXPECT_EQ(here.err, "kdat: ../../wk: refused: the current folder" + inside);
    EXPECT_EQ(tree({}), before);

    const RunResult beside = kdatOnStack("extract", {"-q", "-C", "out"}, layers);
    EXPECT_EQ(beside.status, 0) << describe(beside);
    EXPECT_EQ(filesBelow("out"), (Files{{"a.txt", "mine"}, {"sub/b.txt", "mod b"}, {"sub/c.txt", "mine too"}}));
}

// A layer too short to be an archive is told as such, and the stack is not made.
TEST_F(ExtractStack, ALayerTooShortForAnArchiveIsToldAsSuch) {
    writeLayers({archiveLayer("mod.dat", {Entry("a.txt", "mod a")})});
    writeBytes("", "empty.dat");
    writeBytes("KDAT\x01\x02", "short.dat");
    for (const std::string command : {"list", "extract"}) {
        SCOPED_TRACE(command);
        const RunResult run = kdatOnStack(command, {}, {"empty.dat", "mod.dat", "short.dat"});
        EXPECT_EQ(run.status, 2) << describe(run);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "kdat: empty.dat: empty file\nkdat: short.dat: too short for a DAT header: 6 bytes\n");
    }
    EXPECT_FALSE(fs::exists(pathOf("a.txt")));
}

}  // namespace
}  // namespace kdat_e2e
