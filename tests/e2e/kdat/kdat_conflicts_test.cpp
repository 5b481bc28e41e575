// kdat conflicts: each name two or more layers of a stack hold, the layer
// that wins it and whether each copy it hides has the winner's bytes, with
// the exit status a script branches on.
#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

#include "tests/e2e/kdat/kdat_stack_fixture.h"

namespace kdat_e2e {
namespace {

// One row of the table that TellsEachNameHeldTwice runs: the run's standard output, standard error
// and exit status must each equal these exactly.
struct Case {
    const char* what;
    std::vector<LayerToMake> layers;  // in load order
    std::vector<std::string> options;
    std::string out;
    std::string err;
    // Across the table, 0 when every hidden copy holds the winner's bytes and 1 as soon as one
    // differs or the winner and a hidden copy are not both files.
    int status;
};

class ConflictsCommand : public StackTest {
protected:
    // Builds the command as "conflicts", then the options, then the layer paths, so every option
    // comes before the first layer.
    RunResult conflicts(const std::vector<std::string>& options, const std::vector<std::string>& layers) const {
        std::vector<std::string> arguments = {"conflicts"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), layers.begin(), layers.end());
        return kdat(arguments);
    }
};

// One name in all three archives, spelled three ways that differ only in case and separator.
// mod1's copy is compressed and mod2's is stored, both holding "up=k", while base's holds "up=w".
// Whichever layer wins, base's copy differs from the others and mod1's matches mod2's.
const std::vector<LayerToMake> kModdedKeys = {
    archiveLayer("base.dat", {Entry("config\\keys.ini", "up=w"), Entry("readme.txt", "base")}),
    archiveLayer("mod1.dat", {packed("config\\keys.ini", "up=k")}),
    archiveLayer("mod2.dat", {Entry("Config/Keys.INI", "up=k"), Entry("mod2.txt", "mine")}),
};

// In the expected lines the hidden copies follow the winner, nearest first: mod2 over mod1 then
// base by default, and base over mod1 then mod2 with --first-wins.
const Case kCases[] = {
    {"no name held twice", {archiveLayer("a.dat", {Entry("a.txt", "a")}), archiveLayer("b.dat", {Entry("b.txt", "b")})}, {},
     "no name held by more than one layer\n", "", 0},
    {"identical copies, stored and compressed alike",
     {archiveLayer("base.dat", {Entry("a.txt", "same")}), archiveLayer("mod.dat", {packed("a.txt", "same")})}, {},
     "a.txt: mod.dat over base.dat (same)\n1 name held by more than one layer: 0 different, 1 the same\n", "", 0},
    {"the later wins; case and separator clash; spelled as the winner spells it", kModdedKeys, {},
     "Config\\Keys.INI: mod2.dat over mod1.dat (same), base.dat (differs)\n"
     "1 name held by more than one layer: 1 different, 0 the same\n",
     "", 1},
    {"the first wins with --first-wins", kModdedKeys, {"--first-wins"},
     "config\\keys.ini: base.dat over mod1.dat (differs), mod2.dat (differs)\n"
     "1 name held by more than one layer: 1 different, 0 the same\n",
     "", 1},
    {"sizes that differ differ", {archiveLayer("a.dat", {Entry("x", "1")}), archiveLayer("b.dat", {Entry("X", "12")})}, {},
     "X: b.dat over a.dat (differs)\n1 name held by more than one layer: 1 different, 0 the same\n", "", 1},
    {"a file over a folder hides all it holds",
     {archiveLayer("base.dat", {Entry("data\\a.txt", "a"), Entry("data\\b.txt", "b")}),
      archiveLayer("mod.dat", {Entry("DATA", "file")})},
     {}, "DATA: mod.dat over base.dat (a folder)\n1 name held by more than one layer: 1 different, 0 the same\n", "", 1},
    {"a folder over a file",
     {archiveLayer("base.dat", {Entry("data", "file")}), archiveLayer("mod.dat", {Entry("data\\a.txt", "a")})}, {},
     "data: mod.dat over base.dat (a file)\n1 name held by more than one layer: 1 different, 0 the same\n", "", 1},
    {"folders that meet merge; only their files clash",
     {archiveLayer("base.dat", {Entry("d\\a.txt", "a"), Entry("d\\b.txt", "b")}),
      archiveLayer("mod.dat", {Entry("D\\b.txt", "b"), Entry("D\\c.txt", "c")})},
     {}, "D\\b.txt: mod.dat over base.dat (same)\n1 name held by more than one layer: 0 different, 1 the same\n", "",
     0},
    {"a work folder on top",
     {archiveLayer("base.dat", {Entry("a.txt", "x"), packed("sub\\b.txt", "1")}),
      folderLayer("work", {{"a.txt", "x"}, {"sub/b.txt", "2"}, {"new.txt", "n"}})},
     {},
     "a.txt: work over base.dat (same)\nsub\\b.txt: work over base.dat (differs)\n"
     "2 names held by more than one layer: 1 different, 1 the same\n",
     "", 1},
    {"a refused name and repeats inside one layer are told once, no clash of their own",
     {archiveLayer("base.dat", {Entry("..\\evil.txt", "e"), Entry("dup.txt", "old"), Entry("DUP.txt", "new")}),
      archiveLayer("mod.dat", {Entry("Dup.txt", "new"), Entry("evil.txt", "e")})},
     {}, "Dup.txt: mod.dat over base.dat (same)\n1 name held by more than one layer: 0 different, 1 the same\n",
     "kdat: base.dat: #1 ..\\evil.txt: unsafe name\n"
     "kdat: base.dat: entries #2 and #3 have the same name as Windows compares names: dup.txt; the last one is "
     "shown\n",
     0},
    {"-q tells nothing but the status", kModdedKeys, {"-q"}, "", "", 1},
};

// Each row writes its layers afresh, so the scratch folder is emptied first; otherwise a layer
// left by an earlier row could still be read.
TEST_F(ConflictsCommand, TellsEachNameHeldTwice) {
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.what);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // writeLayers returns the paths of the layers it wrote, and they become the command's
        // operands in load order.
        const RunResult run = conflicts(test.options, writeLayers(test.layers));
        EXPECT_EQ(run.out, test.out);
        EXPECT_EQ(run.err, test.err);
        EXPECT_EQ(run.status, test.status) << describe(run);
    }
}

TEST_F(ConflictsCommand, ComparesOnOneThreadAsOnMany) {
    std::vector<LayerToMake> layers = kModdedKeys;
    // Adds 26 names to the two lower layers: base holds each compressed and mod1 holds it stored.
    // For c == 'q', mod1 holds 5000 'Q' against base's 5000 'q', so many\q.bin is the only one of
    // these names whose copies differ.
    for (char c = 'a'; c <= 'z'; ++c) {
        const std::string name = std::string("many\\") + c + ".bin";
        layers[0].entries.push_back(packed(name, std::string(5000, c)));
        layers[1].entries.push_back(Entry(name, std::string(5000, c == 'q' ? 'Q' : c)));
    }
    const std::vector<std::string> paths = writeLayers(layers);
    const RunResult many = conflicts({"-j", "4"}, paths);
    // The output also lists the other 25 names and Config\Keys.INI, so the test only looks for the
    // line of the one copy that differs.
    EXPECT_NE(many.out.find("many\\q.bin: mod1.dat over base.dat (differs)\n"), std::string::npos) << many.out;
    EXPECT_EQ(many.status, 1);
    // Runs with one and two threads, and then with no -j at all, must print exactly what four
    // threads printed: same lines in the same order.
    for (const char* threads : {"1", "2"}) {
        const RunResult run = conflicts({"-j", threads}, paths);
        EXPECT_EQ(run.out, many.out);
        EXPECT_EQ(run.status, many.status);
    }
    EXPECT_EQ(conflicts({}, paths).out, many.out);
}

TEST_F(ConflictsCommand, JsonHoldsTheLayersEachClashAndTheCounts) {
    std::vector<LayerToMake> layers = kModdedKeys;
    // top.dat holds readme.txt with base's bytes, and mod2.txt\inner, which makes mod2.txt a
    // folder above mod2's file of that name. That yields one "same" and one "file" verdict beside
    // the keys.ini clash.
    layers.push_back(archiveLayer("top.dat", {Entry("readme.txt", "base"), Entry("mod2.txt\\inner", "x")}));
    const RunResult run = conflicts({"--json"}, writeLayers(layers));
    EXPECT_EQ(run.status, 1) << describe(run);
    // The JSON document takes one line of output.
    EXPECT_EQ(linesOf(run.out).size(), 1u);
    // Both sides are parsed before comparing, so spacing and the order of keys in an object do not
    // count, while the order inside each array does.
    const auto document = nlohmann::json::parse(run.out);
    EXPECT_EQ(document, nlohmann::json::parse(R"({
        "layers": [{"path": "base.dat", "kind": "archive"}, {"path": "mod1.dat", "kind": "archive"},
                   {"path": "mod2.dat", "kind": "archive"}, {"path": "top.dat", "kind": "archive"}],
        "conflicts": [
            {"name": "Config\\Keys.INI", "winner": "mod2.dat",
             "hidden": [{"layer": "mod1.dat", "verdict": "same"}, {"layer": "base.dat", "verdict": "differs"}]},
            {"name": "mod2.txt", "winner": "top.dat", "hidden": [{"layer": "mod2.dat", "verdict": "file"}]},
            {"name": "readme.txt", "winner": "top.dat", "hidden": [{"layer": "base.dat", "verdict": "same"}]}],
        "counts": {"names": 3, "different": 2, "same": 1, "unread": 0}})"));
}

TEST_F(ConflictsCommand, LayersComeFromAListThenTheOperands) {
    const std::vector<std::string> paths = writeLayers(kModdedKeys);
    // The list ignores the comment, the blank line and the spaces around a path, and a relative
    // path in it is taken from the list's folder. The printed stack/../stack/mod1.dat shows the
    // path joined as written, without tidying.
    writeBytes("# the game's own, then the first mod\n\nbase.dat\n  ../stack/mod1.dat  \n", "stack/layers.txt");
    // The two archives are moved into stack/ after the list is written, so they can be found only
    // through paths taken from the list's folder.
    fs::rename(pathOf("mod1.dat"), pathOf("stack/mod1.dat"));
    fs::rename(pathOf("base.dat"), pathOf("stack/base.dat"));
    // The list's layers load before the operand, so mod2.dat is still the top layer and wins.
    const RunResult run = conflicts({"--layers", "stack/layers.txt"}, {"mod2.dat"});
    EXPECT_EQ(run.out,
              "Config\\Keys.INI: mod2.dat over stack/../stack/mod1.dat (same), stack/base.dat (differs)\n"
              "1 name held by more than one layer: 1 different, 0 the same\n");
    EXPECT_EQ(run.status, 1) << describe(run);
}

// Without one of its layers the stack is not the one the game sees: nothing is told of it.
TEST_F(ConflictsCommand, ALayerThatCannotBeReadEndsWithStatusTwo) {
    const std::vector<std::string> paths = writeLayers(kModdedKeys);
    // The middle layer does not exist; the layers on either side of it are readable and would
    // clash.
    const RunResult missing = conflicts({}, {paths[0], "missing.dat", paths[2]});
    EXPECT_EQ(missing.out, "");
    // Only the start of the message is checked, since the rest names the system's reason.
    EXPECT_NE(missing.err.find("kdat: missing.dat: "), std::string::npos) << missing.err;
    EXPECT_EQ(missing.status, 2);
}

// A copy whose bytes cannot be read is told as diff tells it, once however
// many copies it is compared with, and its name is neither same nor different.
TEST_F(ConflictsCommand, ACopyThatCannotBeReadIsToldOnceWithStatusTwo) {
    // Built as a compressed entry, after which its payload is swapped for bytes that do not
    // inflate, so reading that copy fails.
    Entry corrupt = packed("bad.txt", "content");
    corrupt.payload = "not a zlib stream";
    // a.dat and b.dat hold identical bad.txt copies under c.dat's broken one, so the broken copy
    // is compared twice. fine.txt gives a second name whose copies both read and differ.
    const std::vector<std::string> paths =
        writeLayers({archiveLayer("a.dat", {Entry("bad.txt", "content")}), archiveLayer("b.dat", {Entry("bad.txt", "content")}),
               archiveLayer("c.dat", {corrupt, Entry("fine.txt", "f")}), archiveLayer("d.dat", {Entry("fine.txt", "g")})});
    const RunResult run = conflicts({}, paths);
    // bad.txt counts as "not read" rather than different or same, yet one difference still shows.
    // The unread copy lifts the status to 2 above the 1 that the difference alone would give.
    EXPECT_EQ(run.out,
              "bad.txt: c.dat over b.dat (not read), a.dat (not read)\n"
              "fine.txt: d.dat over c.dat (differs)\n"
              "2 names held by more than one layer: 1 different, 0 the same, 1 not read\n");
    EXPECT_EQ(run.err, "kdat: c.dat: #1 bad.txt: compressed data is corrupt\n");
    EXPECT_EQ(run.status, 2);
}

}  // namespace
}  // namespace kdat_e2e
