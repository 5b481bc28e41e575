// What keeps create and update from doing what was not meant: an update
// --delete that would empty the archive is refused, PATHs whose folders the
// entries' names lose draw a warning naming the -C form, a missing archive
// points to create; and what a dry run and the progress line tell.
#include <algorithm>
#include <regex>
#include <sstream>

#include "tests/e2e/kdat/kdat_fixture.h"
#include "tests/support/noise.h"

namespace kdat_e2e {
namespace {

// Adds raw archive reads and a fixed mod layout to KdatTest for the guard cases.
class KdatGuards : public KdatTest {
protected:
    // Gives the archive's raw bytes, for byte-for-byte comparisons before and after a refused run.
    std::string archiveBytes(const std::string& relative) const { return fixture::readFile(pathOf(relative)); }

    // A mod's work folder, and its archive packed from it with -C, as its
    // folders are meant to be.
    void writeMod() const {
        // Removing the folder first makes every call start from the same four files, whatever an
        // earlier case added or changed.
        fs::remove_all(pathOf("work"));
        writeTree("work", {{"scripts/main.lua", "main"}, {"scripts/ai/new.lua", "new"},
                           {"config/keys.ini", "jump = space"}, {"docs/readme.txt", "read me"}});
        // mod.dat's names keep the scripts and config folders with backslashes. scripts\old.lua
        // has no file in work, while docs/readme.txt and scripts/ai/new.lua have no entry.
        writeArchive({Entry("scripts\\main.lua", "main"), Entry("scripts\\old.lua", "old", true),
                      Entry("config\\keys.ini", "jump = space")},
                     {}, "mod.dat");
    }
};

// The suggested -C form of a warning line, as arguments.
std::vector<std::string> suggestedForm(const std::string& warning) {
    // Adding 2 skips "; " so the form starts at "-C", and it runs up to the last " keeps ". For
    // example, "...; -C work config docs keeps the folders" gives {"-C", "work", "config",
    // "docs"}.
    const std::size_t from = warning.find("; -C ") + 2;
    std::vector<std::string> words;
    std::istringstream form(warning.substr(from, warning.rfind(" keeps ") - from));
    for (std::string word; form >> word;) words.push_back(word);
    return words;
}

// work/scripts given without -C packs its files as main.lua and ai\new.lua. None of mod.dat's 3
// names match those, so all 3 would go and 2 would be added.
constexpr char kEmptying[] =
    "kdat: mod.dat: refused: this update would delete all 3 entries (0 kept, 0 replaced, 2 added, 3 deleted); "
    "-C DIR SUBFOLDER keeps the folders, --force runs it anyway\n";

TEST_F(KdatGuards, ADeleteThatWouldEmptyTheArchiveIsRefusedUnlessForced) {
    // Each case runs on a fresh writeMod. A refusal is still printed under -n and -q, and only
    // --force or the -C form gets the run through.
    const struct {
        const char* label;
        std::vector<std::string> arguments;  // after "update"
        int status;
        std::string out, err;
        std::vector<std::string> names;  // afterwards
    } cases[] = {
        {"a folder without -C", {"--delete", "mod.dat", "work/scripts"}, 2, "", kEmptying,
         {"scripts\\main.lua", "scripts\\old.lua", "config\\keys.ini"}},
        {"the same, dry", {"--delete", "-n", "mod.dat", "work/scripts"}, 2, "", kEmptying,
         {"scripts\\main.lua", "scripts\\old.lua", "config\\keys.ini"}},
        {"quiet", {"--delete", "-q", "mod.dat", "work/scripts"}, 2, "", kEmptying,
         {"scripts\\main.lua", "scripts\\old.lua", "config\\keys.ini"}},
        {"forced",
         {"--delete", "--force", "mod.dat", "work/scripts"},
         0,
         "D scripts\\main.lua\nD scripts\\old.lua\nD config\\keys.ini\nA ai\\new.lua\nA main.lua\n"
         "mod.dat: 0 kept, 0 replaced, 2 added, 3 deleted\n",
         "",
         {"ai\\new.lua", "main.lua"}},
        {"the folder under -C, as the hint says",
         {"--delete", "-C", "work", "mod.dat", "scripts"},
         0,
         "D scripts\\old.lua\nA scripts\\ai\\new.lua\nmod.dat: 2 kept, 0 replaced, 1 added, 1 deleted\n",
         "",
         {"scripts\\main.lua", "config\\keys.ini", "scripts\\ai\\new.lua"}},
    };
    // Every case rebuilds the work folder and mod.dat, so a case that ran through does not change
    // what the next one sees.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        writeMod();
        const std::string before = archiveBytes("mod.dat");
        std::vector<std::string> arguments = {"update"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const RunResult run = kdat(arguments);
        EXPECT_EQ(run.status, c.status) << describe(run);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(entryNamesOf(archiveBytes("mod.dat")), c.names);
        // Only refused runs are compared byte for byte with the archive as it was before; runs
        // that went through are checked by their names alone.
        if (c.status == 2) {
            EXPECT_TRUE(archiveBytes("mod.dat") == before) << "not a byte changed";
        }
    }
}

// Deleting some entries, or none of an archive that holds none, is no
// reason to refuse.
TEST_F(KdatGuards, ADeleteThatLeavesAnEntryOrFindsNoneRuns) {
    // flat.dat's main.lua matches what work/scripts packs as main.lua, so one entry is kept and
    // gone.lua is deleted without a refusal.
    writeMod();
    writeArchive({Entry("main.lua", "main"), Entry("gone.lua", "gone")}, {}, "flat.dat");
    const RunResult some = kdat({"update", "--delete", "flat.dat", "work/scripts"});
    EXPECT_EQ(some.status, 0) << describe(some);
    EXPECT_EQ(some.out, "D gone.lua\nA ai\\new.lua\nflat.dat: 1 kept, 0 replaced, 1 added, 1 deleted\n");
    // An empty archive has nothing to delete, so it is not refused even though nothing is kept.
    writeArchive({}, {}, "empty.dat");
    const RunResult none = kdat({"update", "--delete", "empty.dat", "work/scripts"});
    EXPECT_EQ(none.status, 0) << describe(none);
    EXPECT_EQ(none.out, "A ai\\new.lua\nA main.lua\nempty.dat: 0 kept, 0 replaced, 2 added, 0 deleted\n");
    // A single entry that would go is refused as well, with the message worded for its only entry.
    writeArchive({Entry("only.lua", "only")}, {}, "one.dat");
    const RunResult one = kdat({"update", "--delete", "one.dat", "work/scripts"});
    EXPECT_EQ(one.status, 2) << describe(one);
    EXPECT_EQ(one.err,
              "kdat: one.dat: refused: this update would delete its only entry (0 kept, 0 replaced, 2 added, 1 deleted); "
              "-C DIR SUBFOLDER keeps the folders, --force runs it anyway\n");
}

// Each warning leaves the archive as it was made before, and the -C form it
// names keeps the folders.
TEST_F(KdatGuards, PathsThatLoseTheirFoldersDrawAWarning) {
    // Each case's arguments hold exactly one word ending in ".dat", which is the archive the loop
    // reads back.
    const struct {
        const char* label;
        std::vector<std::string> arguments;  // the command, its options and ARCHIVE; then PATHs
        std::string err;
        std::vector<std::string> names;         // as made
        std::vector<std::string> keptByTheForm;  // the names the suggested -C form gives
    } cases[] = {
        {"two folders under one parent",
         {"create", "two.dat", "work/config", "work/docs"},
         "kdat: warning: work/config and work/docs both pack their files at the top; -C work config docs keeps the "
         "folders\n",
         {"keys.ini", "readme.txt"},
         {"config\\keys.ini", "docs\\readme.txt"}},
        {"three folders, quiet, a slash at an end",
         {"create", "-q", "three.dat", "work/config/", "./work/docs", "work/scripts/ai"},
         "kdat: warning: work/config/, ./work/docs and work/scripts/ai all pack their files at the top; "
         "-C work config docs scripts/ai keeps the folders\n",
         {"keys.ini", "new.lua", "readme.txt"},
         {"config\\keys.ini", "docs\\readme.txt", "scripts\\ai\\new.lua"}},
        {"folders under different parents",
         {"create", "apart.dat", "work/config", "other"},
         "kdat: warning: work/config and other both pack their files at the top; -C . work/config other keeps the "
         "folders\n",
         {"keys.ini", "notes.txt"},
         {"other\\notes.txt", "work\\config\\keys.ini"}},
        {"a file with folders",
         {"create", "add.dat", "work/scripts/ai/new.lua"},
         "kdat: warning: work/scripts/ai/new.lua is packed as new.lua; -C work scripts/ai/new.lua keeps its folders\n",
         {"new.lua"},
         {"scripts\\ai\\new.lua"}},
        {"a file in one folder, beside a folder",
         {"create", "one.dat", "other/notes.txt", "work/docs"},
         "kdat: warning: other/notes.txt is packed as notes.txt; -C . other/notes.txt keeps its folders\n",
         {"notes.txt", "readme.txt"},
         {"other\\notes.txt"}},
        {"update adding a file with folders",
         {"update", "mod.dat", "work/scripts/ai/new.lua"},
         "kdat: warning: work/scripts/ai/new.lua is packed as new.lua; -C work scripts/ai/new.lua keeps its folders\n",
         {"scripts\\main.lua", "scripts\\old.lua", "config\\keys.ini", "new.lua"},
         {}},
        {"update with two folders",
         {"update", "-n", "mod.dat", "work/config", "work/docs"},
         "kdat: warning: work/config and work/docs both pack their files at the top; -C work config docs keeps the "
         "folders\n",
         {"scripts\\main.lua", "scripts\\old.lua", "config\\keys.ini"},
         {}},
        {"one folder, a file at the top, -C: no warning",
         {"create", "plain.dat", "work", "loose.txt"},
         "",
         {"config\\keys.ini", "docs\\readme.txt", "loose.txt", "scripts\\ai\\new.lua", "scripts\\main.lua"},
         {}},
        {"a file left out by -x: no warning", {"create", "-x", "*.lua", "none.dat", "work/scripts/ai/new.lua", "other"},
         "", {"notes.txt"}, {}},
        {"under -C: no warning", {"create", "-C", "work", "kept.dat", "config", "scripts/ai/new.lua"}, "",
         {"config\\keys.ini", "scripts\\ai\\new.lua"}, {}},
    };
    // work, other and loose.txt are rewritten before each case, so every case packs the same
    // files.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        writeMod();
        writeTree("other", {{"notes.txt", "notes"}});
        writeBytes("loose", "loose.txt");
        const RunResult run = kdat(c.arguments);
        EXPECT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(run.err, c.err);
        // This finds the archive by its ".dat" ending; every case must hold such a word, because
        // the result is dereferenced unchecked.
        const std::string archive = *std::find_if(c.arguments.begin(), c.arguments.end(),
                                                  [](const std::string& word) { return word.ends_with(".dat"); });
        EXPECT_EQ(entryNamesOf(archiveBytes(archive)), c.names);
        // Cases with no expected form are the update cases and the cases that draw no warning, and
        // they skip running a form.
        if (c.keptByTheForm.empty()) continue;
        // The suggested words are appended after a quiet create into form.dat. That create must
        // itself draw no warning and give the expected names.
        std::vector<std::string> form = {"create", "-q", "form.dat"};
        const std::vector<std::string> suggested = suggestedForm(run.err);
        form.insert(form.end(), suggested.begin(), suggested.end());
        // form.dat is removed first so each case's create starts without the previous case's
        // archive.
        fs::remove(pathOf("form.dat"));
        const RunResult formRun = kdat(form);
        EXPECT_EQ(formRun.status, 0) << describe(formRun);
        EXPECT_EQ(formRun.err, "");
        EXPECT_EQ(entryNamesOf(archiveBytes("form.dat")), c.keptByTheForm);
    }
}

TEST_F(KdatGuards, AMissingArchiveIsToldToBeMadeByCreate) {
    writeMod();
    // Both a plain update and a dry run with --delete must refuse a missing archive, point to
    // create, and leave no file behind.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"update", "add.dat", "work"}, {"update", "-n", "--delete", "add.dat", "work"}}) {
        const RunResult run = kdat(arguments);
        EXPECT_EQ(run.status, 2) << describe(run);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "kdat: add.dat: no such archive; kdat create ARCHIVE PATH... makes one\n");
        EXPECT_FALSE(fs::exists(pathOf("add.dat")));
    }
}

// A dry run tells the lines the real run tells, and says on its closing
// line that it wrote nothing.
TEST_F(KdatGuards, ADryRunTellsWhatTheRealRunDoes) {
    // The sets are: adding a folder beside a changed one, deleting under -C, and an update that
    // touches only config.
    const std::vector<std::vector<std::string>> argumentSets = {
        {"-C", "work", "mod.dat", "scripts", "docs"},
        {"--delete", "-C", "work", "mod.dat", "scripts"},
        {"-C", "work", "mod.dat", "config"},
    };
    for (const auto& arguments : argumentSets) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        writeMod();
        // Overwriting main.lua after writeMod gives the runs that include scripts a replacement to
        // report.
        writeTree("work", {{"scripts/main.lua", "main, changed"}});
        const std::string before = archiveBytes("mod.dat");
        std::vector<std::string> dry = {"update", "-n"};
        dry.insert(dry.end(), arguments.begin(), arguments.end());
        const RunResult told = kdat(dry);
        EXPECT_EQ(told.status, 0) << describe(told);
        EXPECT_TRUE(archiveBytes("mod.dat") == before);
        // Erasing "-n" at index 1 turns the dry command into the real one, with the same
        // arguments, on the same untouched archive.
        dry.erase(dry.begin() + 1);
        const RunResult done = kdat(dry);
        EXPECT_EQ(done.status, 0) << describe(done);
        std::vector<std::string> toldLines = linesOf(told.out), doneLines = linesOf(done.out);
        ASSERT_FALSE(doneLines.empty());
        // The closing line differs only by the dry-run suffix, and the lines before it must match
        // exactly.
        EXPECT_EQ(toldLines.back(), doneLines.back() + " (dry run, nothing written)");
        toldLines.pop_back();
        doneLines.pop_back();
        EXPECT_EQ(toldLines, doneLines);
    }
}

// The line's bytes: those of the entries copied and of the files packed,
// each counted as it is read. The total counts every entry as copied until
// its fate is known, and is mended then.
TEST_F(KdatGuards, TheProgressLineCountsTheBytesCopiedAndPacked) {
    // same.bin matches its entry, changed.bin differs from its entry's 6 bytes, and new.bin has no
    // entry. gone.bin has an entry but no file.
    writeTree("tree", {{"same.bin", fixture::noise(300000, 1)},
                       {"changed.bin", fixture::noise(200000, 2)},
                       {"new.bin", fixture::noise(400000, 3)}});
    writeArchive({Entry("same.bin", fixture::noise(300000, 1)), Entry("gone.bin", fixture::noise(500000, 4)),
                  Entry("changed.bin", "before")},
                 {}, "game.dat");
    const RunResult run = kdat({"update", "--delete", "--progress", "game.dat", "tree"});
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.out, "D gone.bin\nM changed.bin\nA new.bin\ngame.dat: 1 kept, 1 replaced, 1 added, 1 deleted\n");
    // Four entries until gone.bin is known to go, then three.
    const std::regex drawn(R"(\r(\d+)/([34]) entries, (\d+\.\d) MiB of (\d+\.\d) MiB)");
    std::vector<std::pair<double, double>> counts;  // done, total
    for (auto line = std::sregex_iterator(run.err.begin(), run.err.end(), drawn); line != std::sregex_iterator();
         ++line) {
        EXPECT_LE(std::stoi((*line)[1]), std::stoi((*line)[2])) << run.err;
        counts.emplace_back(std::stod((*line)[3]), std::stod((*line)[4]));
    }
    // The line is first drawn once same.bin's 300000 bytes are read: of
    // 300000 + 500000 + 6 + 400000 bytes, before gone.bin and changed.bin
    // are reached.
    ASSERT_FALSE(counts.empty()) << run.err;
    // 300000 / 1048576 is about 0.286 MiB, shown as 0.3. The total is 300000 + 500000 + 6 + 400000
    // = 1200006 bytes, about 1.144 MiB, shown as 1.1.
    EXPECT_EQ(counts.front(), std::make_pair(0.3, 1.1)) << run.err;
    // The done count never exceeds the total and never goes down, even when the total shrinks once
    // gone.bin is dropped.
    for (std::size_t i = 0; i < counts.size(); ++i) {
        EXPECT_LE(counts[i].first, counts[i].second) << run.err;
        if (i > 0) {
            EXPECT_GE(counts[i].first, counts[i - 1].first) << run.err;
        }
    }
}

}  // namespace
}  // namespace kdat_e2e
