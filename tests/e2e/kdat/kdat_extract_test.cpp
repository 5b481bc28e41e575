// kdat extract: where files go, which entries are chosen, and what is never
// touched: files kept with -k, a file that a broken entry would replace, what
// lies behind a symbolic link, and the archive itself.
#include <unistd.h>

#include <optional>

#include "tests/e2e/kdat/filter_cases.h"
#include "tests/e2e/kdat/kdat_fixture.h"
#include "tests/support/noise.h"

namespace kdat_e2e {
namespace {

using ExtractCommand = KdatTest;
using Tree = std::map<std::string, std::string>;

// Marked compressed with a payload that is no zlib stream, so extracting it always fails as
// corrupt; `content` is what a sound entry would have held.
Entry corruptEntry(const std::string& name) {
    Entry entry(name, "the bytes it should have had", true);
    entry.payload = "no zlib stream here";
    return entry;
}

// The tree that `names` make beneath `top`, each file holding `contentOf` its name.
Tree treeOf(const std::string& top, const std::vector<Entry>& entries) {
    Tree tree = {{top, kFolder}};
    for (const Entry& entry : entries) {
        std::string path = top + "/" + entry.name;
        std::replace(path.begin(), path.end(), '\\', '/');
        for (std::size_t slash = path.find('/', top.size() + 1); slash != std::string::npos;
             slash = path.find('/', slash + 1))
            tree[path.substr(0, slash)] = kFolder;
        // A later entry with the same path replaces an earlier one's content.
        tree[path] = entry.content;
    }
    return tree;
}

// Without -C the tree goes beneath the current folder, as tar and unzip put
// theirs, wherever the archive lies; nothing is made beside it.
TEST_F(ExtractCommand, WritesBeneathTheCurrentFolderWithoutDashC) {
    const std::vector<Entry> entries = {Entry("a.txt", "a"), Entry("deep\\er\\b.txt", "b", true)};
    writeArchive(entries, {}, "game/data/test.dat");
    // The archive is named relative to the working folder and then by absolute path; both must
    // leave the files in "work" and nothing beside the archive.
    for (const std::string& archive : std::vector<std::string>{"../game/data/test.dat", pathOf("game/data/test.dat")}) {
        SCOPED_TRACE(archive);
        fs::remove_all(pathOf("work"));
        fs::create_directories(pathOf("work"));
        // The second argument is the folder kdat runs in.
        const RunResult run = kdat({"extract", archive}, "work");
        EXPECT_EQ(run.status, 0) << describe(run);
        // Each written entry gets an "x" line in archive order, then a summary naming the archive
        // as it was given.
        EXPECT_EQ(run.out, "x a.txt\nx deep\\er\\b.txt\n" + archive + ": 2 written, 0 skipped, 0 failed\n");
        EXPECT_EQ(run.err, "");
        Tree expected = treeOf("work", entries);
        // game and game/data exist because the archive lies there; the listing leaves out the
        // archive file itself.
        expected.insert({{"game", kFolder}, {"game/data", kFolder}});
        EXPECT_EQ(tree({"game/data/test.dat"}), expected);
    }
}

TEST_F(ExtractCommand, MakesTheDashCFolderWithItsParents) {
    const std::vector<Entry> entries = {Entry("a.txt", "a"), Entry("b\\c.txt", "c")};
    writeArchive(entries);
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"extract", "-C", "one/two/three", "test.dat"}, {"extract", "test.dat", "-C", "one/two/three"}}) {
        // "one" is removed each round so that the second form must also create the whole chain of
        // parents.
        fs::remove_all(pathOf("one"));
        const RunResult run = kdat(arguments);
        EXPECT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(run.err, "");
        Tree expected = treeOf("one/two/three", entries);
        // treeOf adds no folders above its top, so the parents of the -C folder are inserted here.
        expected.insert({{"one", kFolder}, {"one/two", kFolder}});
        EXPECT_EQ(tree(), expected);
    }
}

TEST_F(ExtractCommand, KeepExistingLeavesFilesAloneAndCountsThemSkipped) {
    const std::vector<Entry> entries = {Entry("kept.txt", "new"), Entry("sub\\fresh.txt", "fresh", true)};
    writeArchive(entries);
    for (const std::string option : {"-k", "--keep-existing"}) {
        SCOPED_TRACE(option);
        fs::remove_all(pathOf("out"));
        fs::create_directories(pathOf("out"));
        // An existing file that the first entry would replace.
        fixture::writeFile(pathOf("out/kept.txt"), "old");
        const RunResult run = kdat({"extract", option, "-C", "out", "test.dat"});
        EXPECT_EQ(run.status, 0) << describe(run);
        // A kept file gets no "x" line and is counted as skipped, not written.
        EXPECT_EQ(run.out, "x sub\\fresh.txt\ntest.dat: 1 written, 1 skipped, 0 failed\n");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(
            tree(),
            (Tree{{"out", kFolder}, {"out/kept.txt", "old"}, {"out/sub", kFolder}, {"out/sub/fresh.txt", "fresh"}}));
    }
    // Without it, the file is replaced.
    const RunResult run = kdat({"extract", "-C", "out", "test.dat"});
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.out, "x kept.txt\nx sub\\fresh.txt\ntest.dat: 2 written, 0 skipped, 0 failed\n");
    EXPECT_EQ(fixture::readFile(pathOf("out/kept.txt")), "new");
}

TEST_F(ExtractCommand, IncludeAndExcludeChooseByTheirGlobs) {
    const std::vector<Entry> entries = filterEntries();
    writeArchive(entries);
    for (const FilterCase& filter : kFilterCases) {
        SCOPED_TRACE(labelOf(filter));
        fs::remove_all(pathOf("out"));
        std::vector<std::string> arguments = {"extract", "-C", "out"};
        arguments.insert(arguments.end(), filter.options.begin(), filter.options.end());
        arguments.push_back("test.dat");
        const RunResult run = kdat(arguments);
        // The run ends with 1 only when some include pattern matched nothing; the chosen entries
        // are numbered from 1.
        EXPECT_EQ(run.status, filter.unmatched.empty() ? 0 : 1) << describe(run);
        EXPECT_EQ(run.err, unmatchedLines(filter, "test.dat"));
        std::string lines;
        std::vector<Entry> chosen;
        for (const int number : filter.chosen) {
            lines += "x " + entries[number - 1].name + "\n";
            chosen.push_back(entries[number - 1]);
        }
        EXPECT_EQ(run.out, lines + "test.dat: " + std::to_string(chosen.size()) + " written, 0 skipped, 0 failed\n");
        Tree files = tree();
        // When nothing is chosen, an empty "out" folder and no folder at all are both accepted.
        if (chosen.empty() && files == Tree{{"out", kFolder}}) files.clear();
        EXPECT_EQ(files, chosen.empty() ? Tree{} : treeOf("out", chosen));
    }
}

// Each archive is judged on its own: an -i pattern that chose nothing in it
// is told after its entries, masked like every line, with or without -q.
TEST_F(ExtractCommand, AnIncludeThatChoosesNothingIsToldPerArchive) {
    writeArchive({Entry("one.txt", "1"), corruptEntry("bad.bin")}, {}, "a.dat");
    // This archive's name holds a control character, which every printed line shows as '?'.
    writeArchive({Entry("two.txt", "2")}, {}, "b\x07.dat");
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "-q" : "");
        fs::remove_all(pathOf("out"));
        // "*.txt" matches in both archives and "bad*" matches the failing entry in a.dat, so it is
        // not told there; the pattern starting with an escape byte matches nowhere and is shown
        // masked.
        std::vector<std::string> arguments = {"extract", "-C", "out", "-i", "*.txt", "-i", "bad*", "-i", "\x1b[2J*"};
        if (quiet) arguments.push_back("-q");
        arguments.insert(arguments.end(), {"a.dat", "b\x07.dat"});
        const RunResult run = kdat(arguments);
        // 1 from the corrupt entry and the unmatched patterns alike; each archive's unmatched
        // lines follow its own entry failures.
        EXPECT_EQ(run.status, 1) << describe(run);
        EXPECT_EQ(run.out, quiet ? "" : "x one.txt\na.dat: 1 written, 0 skipped, 1 failed\nx two.txt\n"
                                        "b?.dat: 1 written, 0 skipped, 0 failed\n");
        EXPECT_EQ(run.err,
                  "kdat: a.dat: #2 bad.bin: compressed data is corrupt\n"
                  "kdat: a.dat: no entry matches ?[2J*\n"
                  "kdat: b?.dat: no entry matches bad*\n"
                  "kdat: b?.dat: no entry matches ?[2J*\n");
        // Files from both archives end up directly in "out", the sound ones only.
        EXPECT_EQ(filesBelow("out"), (Files{{"one.txt", "1"}, {"two.txt", "2"}}));
    }
}

// An entry that cannot be had whole leaves the file it would replace as it
// was, and nothing half-written beside it.
TEST_F(ExtractCommand, ReplacesAFileOnlyWithAWholeOne) {
    Entry pastEnd("victim.bin", "abc");
    // A size of 5000 with a three-byte payload makes the entry reach past the end of the archive.
    pastEnd.size = 5000;
    Entry inflatesToMore("victim.bin", "0123456789", true);
    inflatesToMore.size = 4;
    const std::string large(3 << 20, 'L');
    Entry cutLargeStream("victim.bin", large, true);
    // Dropping the last 8 bytes leaves a 3 MiB stream unfinished, which is told as corrupt like a
    // stream that is not zlib at all.
    const std::string stream = fixture::compressZlib(large);
    cutLargeStream.payload = stream.substr(0, stream.size() - 8);
    const std::vector<std::pair<Entry, std::string>> cases = {
        {corruptEntry("victim.bin"), "compressed data is corrupt"},
        {cutLargeStream, "compressed data is corrupt"},
        {pastEnd, "payload reaches past the end of the file"},
        {inflatesToMore, "inflates to 10 bytes, more than its size of 4"},
    };
    for (const auto& [entry, reason] : cases) {
        SCOPED_TRACE(reason);
        fs::remove_all(pathOf("out"));
        fs::create_directories(pathOf("out"));
        fixture::writeFile(pathOf("out/victim.bin"), "precious");
        // next.txt follows each faulty entry to show that a failure stops only its own entry.
        writeArchive({entry, Entry("next.txt", "next")});
        const RunResult run = kdat({"extract", "-C", "out", "test.dat"});
        EXPECT_EQ(run.status, 1) << describe(run);
        EXPECT_EQ(run.err, "kdat: test.dat: #1 victim.bin: " + reason + "\n");
        EXPECT_EQ(run.out, "x next.txt\ntest.dat: 1 written, 0 skipped, 1 failed\n");
        // The listing is exact, so neither a changed victim.bin nor any leftover partial file
        // beside it would pass.
        EXPECT_EQ(tree(), (Tree{{"out", kFolder}, {"out/victim.bin", "precious"}, {"out/next.txt", "next"}}));
    }
}

// Links made by someone else in the output folder: nothing is written through
// one, whether it stands for a folder on the way or for the file itself.
TEST_F(ExtractCommand, NeverWritesThroughASymbolicLink) {
    fs::create_directories(pathOf("out/real"));
    fs::create_directories(pathOf("elsewhere"));
    fixture::writeFile(pathOf("elsewhere/target.txt"), "target");
    // Two folder links, one directly in out and one a level deeper, both leading to elsewhere;
    // then a link to an existing file and one to a file that does not exist.
    fs::create_directory_symlink("../elsewhere", pathOf("out/folder"));
    fs::create_directory_symlink("../../elsewhere", pathOf("out/real/inner"));
    fs::create_symlink("../elsewhere/target.txt", pathOf("out/file.txt"));
    fs::create_symlink("../elsewhere/new.txt", pathOf("out/dangling.txt"));
    // Entries 1 to 4 each pass through one of the links; only real\sound.txt has a path of plain
    // folders.
    writeArchive({Entry("folder\\a.txt", "1"), Entry("real\\inner\\b.txt", "2", true), Entry("file.txt", "3"),
                  Entry("dangling.txt", "4", true), Entry("real\\sound.txt", "5")});
    const Tree before = tree();

    const RunResult run = kdat({"extract", "-C", "out", "test.dat"});
    EXPECT_EQ(run.status, 1) << describe(run);
    EXPECT_EQ(run.out, "x real\\sound.txt\ntest.dat: 1 written, 0 skipped, 4 failed\n");
    const std::vector<std::string> errors = linesOf(run.err);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"#1 folder\\a.txt", "folder"},
        {"#2 real\\inner\\b.txt", "inner"},
        {"#3 file.txt", "file.txt"},
        {"#4 dangling.txt", "dangling.txt"},
    };
    ASSERT_EQ(errors.size(), expected.size()) << run.err;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string start = "kdat: test.dat: " + expected[i].first + ": a symbolic link is in the way: ";
        EXPECT_TRUE(errors[i].starts_with(start)) << errors[i];
        // Each error names the link it met: a folder on the way for the first two, the file itself
        // for the last two.
        EXPECT_TRUE(errors[i].ends_with(expected[i].second)) << errors[i];  // the link's path
    }
    // Apart from sound.txt nothing changed, links included, and no new.txt appeared in elsewhere
    // through the dangling link.
    Tree after = before;
    after["out/real/sound.txt"] = "5";
    EXPECT_EQ(tree(), after);
    EXPECT_EQ(fixture::readFile(pathOf("elsewhere/target.txt")), "target");
}

// Unlike links beneath it, a -C folder that is itself a link is followed, and the files land in
// its target.
TEST_F(ExtractCommand, TheDashCFolderItselfMayBeALink) {
    fs::create_directories(pathOf("real"));
    fs::create_directory_symlink("real", pathOf("link"));
    const std::vector<Entry> entries = {Entry("a.txt", "a"), Entry("b\\c.txt", "c", true)};
    writeArchive(entries);
    const RunResult run = kdat({"extract", "-C", "link", "test.dat"});
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.err, "");
    Tree expected = treeOf("real", entries);
    expected["link"] = kLink;
    EXPECT_EQ(tree(), expected);
}

// The archive is the one file extracting it must not replace, whatever name
// leads to it: its own, or another hard link to it.
TEST_F(ExtractCommand, NeverReplacesTheArchiveItself) {
    const std::vector<Entry> entries = {Entry("readme.txt", "read me"), Entry("test.dat", "not the archive"),
                                        Entry("hard.dat", "not the archive either", true)};
    // Two entries bear the names that lead to the archive itself: its own name, and hard.dat once
    // the hard link below is made.
    const std::string archive = fixture::buildArchive(entries);
    writeBytes(archive, "game/test.dat");
    // link(2) returns 0 on success; from here game/test.dat and game/hard.dat are one file.
    ASSERT_EQ(link(pathOf("game/test.dat").c_str(), pathOf("game/hard.dat").c_str()), 0);
    // Three ways to reach the same folder and archive: running in game, -C with a relative path
    // and trailing slash, and -C from the top with the archive's path.
    for (const auto& [arguments, folder] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"extract", "test.dat"}, "game"},
             {{"extract", "-C", "../game/", "test.dat"}, "game"},
             {{"extract", "-C", "game", "game/test.dat"}, ""}}) {
        SCOPED_TRACE(arguments.back() + " in '" + folder + "'");
        // readme.txt is removed each round so it is written again and counted.
        fs::remove(pathOf("game/readme.txt"));
        const RunResult run = kdat(arguments, folder);
        const std::string shownArchive = arguments.back();
        EXPECT_EQ(run.status, 1) << describe(run);
        EXPECT_EQ(run.out, "x readme.txt\n" + shownArchive + ": 1 written, 0 skipped, 2 failed\n");
        EXPECT_EQ(run.err, "kdat: " + shownArchive + ": #2 test.dat: would replace the archive itself\n" +
                               "kdat: " + shownArchive + ": #3 hard.dat: would replace the archive itself\n");
        EXPECT_EQ(fixture::readFile(pathOf("game/test.dat")), archive);
        EXPECT_EQ(tree({"test.dat", "hard.dat"}, "game"), (Tree{{"readme.txt", "read me"}}));
        // Both names still lead to the same file, so the hard link was neither replaced nor split.
        EXPECT_TRUE(fs::equivalent(pathOf("game/test.dat"), pathOf("game/hard.dat")));
    }
}

TEST_F(ExtractCommand, QuietLeavesOnlyTheFailures) {
    writeArchive({Entry("a.txt", "a"), corruptEntry("bad.bin"), Entry("c.txt", "c")});
    // Both spellings must silence the "x" lines and the summary, leaving the error and the status.
    for (const std::string quiet : {"-q", "--quiet"}) {
        const RunResult run = kdat({"extract", quiet, "-C", "out", "test.dat"});
        EXPECT_EQ(run.status, 1) << describe(run);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "kdat: test.dat: #2 bad.bin: compressed data is corrupt\n");
        EXPECT_EQ(tree(), (Tree{{"out", kFolder}, {"out/a.txt", "a"}, {"out/c.txt", "c"}}));
    }
}

// The entries are read ahead on other threads; what the run prints, the
// tree it leaves and its status never depend on how many.
TEST_F(ExtractCommand, AnyNumberOfThreadsGivesTheSameRun) {
    std::vector<Entry> entries;
    // 120 entries over four subfolders: n % 40 == 3 gives 2 MiB (n = 3, 43, 83), others n * 53 %
    // 3000 bytes; even n get noise, odd n repeated 'k'; compressed unless n % 3 == 0. For n = 2:
    // part2\file2, 106 bytes of noise, compressed.
    for (int n = 0; n < 120; ++n) {
        const std::size_t length = n % 40 == 3 ? 2u << 20 : static_cast<std::size_t>(n * 53 % 3000);
        entries.emplace_back("part" + std::to_string(n % 4) + "\\file" + std::to_string(n),
                             n % 2 == 0 ? fixture::noise(length, static_cast<unsigned>(n)) : std::string(length, 'k'),
                             n % 3 != 0);
    }
    // Three faults of different kinds, hence three error lines: a corrupt stream, an offset past
    // the end, and a size below the inflated length.
    entries[17] = corruptEntry("part1\\bad.bin");
    entries[40].offset = 0xFFFFFF00u;
    entries[77].size = 5;  // fewer than its stream inflates to
    writeArchive(entries);
    std::optional<RunResult> first;
    std::optional<Tree> firstTree;
    // The single-thread run is the reference; the runs with 2 and 5 threads must print and leave
    // exactly the same.
    for (const std::string threads : {"1", "2", "5"}) {
        SCOPED_TRACE(threads);
        fs::remove_all(pathOf("out"));
        const RunResult run = kdat({"extract", "-j", threads, "-C", "out", "test.dat"});
        EXPECT_EQ(run.status, 1) << describe(run);
        EXPECT_EQ(linesOf(run.err).size(), 3u) << run.err;
        if (!first) {
            first = run;
            firstTree = tree();
            continue;
        }
        EXPECT_EQ(run.out, first->out);
        EXPECT_EQ(run.err, first->err);
        EXPECT_EQ(tree(), *firstTree);
    }
    ASSERT_TRUE(firstTree);
    // A sound entry's content checks that the reference run itself wrote real files, not merely
    // the same ones each time.
    EXPECT_EQ(firstTree->at("out/part2/file2"), entries[2].content);
    EXPECT_EQ(firstTree->count("out/part1/bad.bin"), 0u);
}

// What a terminal shows of `text`: its lines as carriage returns overwrite
// them and "ESC [ K" clears them to their end, trailing spaces dropped. The
// last element is the line the cursor is left on.
std::vector<std::string> onScreen(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t column = 0;
    const auto finish = [&] {
        // On an empty or all-space line find_last_not_of gives npos, and npos + 1 wraps to 0, so
        // the whole line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
        line.clear();
        column = 0;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            finish();
        } else if (text[i] == '\r') {
            column = 0;
        } else if (text.compare(i, 3, "\x1b[K") == 0 || text.compare(i, 4, "\x1b[0K") == 0) {
            line.resize(column);
            // Skips the rest of the sequence: 2 more bytes for "ESC [ K", 3 for "ESC [ 0 K", the
            // loop's ++i adding one more.
            i += text[i + 2] == 'K' ? 2 : 3;
        } else {
            if (column < line.size())
                line[column] = text[i];
            else
                line.append(column - line.size(), ' ').push_back(text[i]);
            ++column;
        }
    }
    // The last line, often empty after a final '\n', is kept so callers can see where the cursor
    // stays; for "ab\rX\x1b[K\n" the result is {"X", ""}.
    finish();
    return lines;
}

TEST_F(ExtractCommand, ProgressIsOneLineRewrittenAndClearedBeforeAnyOther) {
    std::vector<Entry> entries;
    for (int n = 0; n < 40; ++n)
        entries.emplace_back("file" + std::to_string(n) + ".bin", std::string(20000, 'a' + n % 26), n % 2 == 1);
    // Inserted at index 20, the corrupt entry becomes #21.
    entries.insert(entries.begin() + 20, corruptEntry("bad.bin"));
    writeArchive(entries);

    // Without --progress and with standard error not a terminal, only the error line is written
    // there.
    const RunResult quietByDefault = kdat({"extract", "-C", "plain", "test.dat"});
    EXPECT_EQ(quietByDefault.status, 1);
    EXPECT_EQ(quietByDefault.err, "kdat: test.dat: #21 bad.bin: compressed data is corrupt\n");

    const RunResult run = kdat({"extract", "--progress", "-C", "out", "test.dat"});
    EXPECT_EQ(run.status, 1) << describe(run);
    EXPECT_EQ(run.out, quietByDefault.out);
    EXPECT_NE(run.err.find('\r'), std::string::npos) << run.err;
    // The first "kdat: " on standard error is the error itself, so progress text carries no such
    // prefix.
    EXPECT_EQ(run.err.find("kdat: "), run.err.find("kdat: test.dat: #21")) << run.err;  // no prefix on progress
    // On screen only the error line survives, followed by an empty cursor line: progress is
    // cleared before the error and again at the end.
    EXPECT_EQ(onScreen(run.err),
              (std::vector<std::string>{"kdat: test.dat: #21 bad.bin: compressed data is corrupt", ""}))
        << run.err;
}

TEST_F(ExtractCommand, ASoundRunWithProgressLeavesAClearScreen) {
    writeArchive({Entry("a.txt", std::string(100000, 'a'), true), Entry("b.txt", "b")});
    const RunResult run = kdat({"extract", "--progress", "-C", "out", "test.dat"});
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_NE(run.err.find('\r'), std::string::npos) << run.err;
    // With no error there is no newline on standard error at all: progress only ever rewrites its
    // one line.
    EXPECT_EQ(run.err.find('\n'), std::string::npos) << run.err;
    EXPECT_EQ(onScreen(run.err), std::vector<std::string>{""}) << run.err;
    EXPECT_EQ(run.out, "x a.txt\nx b.txt\ntest.dat: 2 written, 0 skipped, 0 failed\n");

    // --no-progress writes nothing to standard error on a sound run.
    const RunResult without = kdat({"extract", "--no-progress", "-C", "out", "test.dat"});
    EXPECT_EQ(without.status, 0) << describe(without);
    EXPECT_EQ(without.err, "");
}

// On one pipe, as `2>&1 | cat` gives them to a script, an error line stands
// between the entries it came between, and so does the progress line.
TEST_F(ExtractCommand, LinesKeepTheirOrderOnOnePipe) {
    writeArchive({Entry("a.txt", "a"), corruptEntry("bad.bin"), Entry("c.txt", "c")});
    const std::string inOrder =
        "x a.txt\nkdat: test.dat: #2 bad.bin: compressed data is corrupt\nx c.txt\n"
        "test.dat: 2 written, 0 skipped, 1 failed\n";

    // Both streams go into one pipe and come back together in `out`.
    const RunResult plain = kdatIntoOnePipe({"extract", "-C", "plain", "test.dat"});
    EXPECT_EQ(plain.status, 1) << describe(plain);
    EXPECT_EQ(plain.out, inOrder);

    const RunResult shown = kdatIntoOnePipe({"extract", "--progress", "-C", "shown", "test.dat"});
    EXPECT_EQ(shown.status, 1) << describe(shown);
    // The progress line appears right after the first entry's "x" line, drawn with a leading
    // carriage return.
    EXPECT_TRUE(shown.out.starts_with("x a.txt\n\r1/3 entries, ")) << shown.out;
    // Once rewrites and clears are applied, the merged output shows the same lines as the plain
    // run, plus the empty cursor line.
    EXPECT_EQ(onScreen(shown.out), linesOf(inOrder + "\n")) << shown.out;
}

}  // namespace
}  // namespace kdat_e2e
