// kdat's command line as a script meets it: usage errors, help and version,
// and several archives in one run, where one that fails stops none of the others.
#include <cctype>

#include "tests/e2e/kdat/kdat_fixture.h"

namespace kdat_e2e {
namespace {

using CommandLine = KdatTest;

// The command line is wrong in a different way in each case, and each must be caught before any
// archive is touched: status 2, nothing on standard output, and exactly one line on standard error
// that starts with "kdat: " and carries a usage line.
TEST_F(CommandLine, AUsageErrorIsOneLineAndStatusTwo) {
    // Writes a readable test.dat so that a missing or broken archive can never be the reason a
    // case fails.
    writeArchive({Entry("a.txt", "a")});
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate", "test.dat"},
        {"--frobnicate"},
        {"list", "--frobnicate", "test.dat"},
        {"test", "-z", "test.dat"},
        {"info", "--quiet", "test.dat"},  // another command's option
        {"list"},
        {"extract"},
        {"cat", "test.dat"},
        {"extract", "test.dat", "-C"},
        {"extract", "-i"},
        {"extract", "-j", "0", "test.dat"},
        {"test", "--jobs", "many", "test.dat"},
    };
    for (const auto& arguments : cases) {
        std::string label;
        // Joins the words with a trailing space for the trace, so {"list"} shows as "list " and
        // the empty case shows as an empty label.
        for (const std::string& argument : arguments) label += argument + " ";
        SCOPED_TRACE(label);
        const RunResult run = kdat(arguments);
        EXPECT_EQ(run.status, 2) << describe(run);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with("kdat: ")) << run.err;
        EXPECT_NE(run.err.find("usage: kdat"), std::string::npos) << run.err;
        // Together with the ends_with check below, this requires one line that ends in a newline,
        // with nothing printed after it.
        EXPECT_EQ(linesOf(run.err).size(), 1u) << run.err;
        EXPECT_TRUE(run.err.ends_with("\n")) << run.err;
    }
    // An empty map means none of the runs left anything new in the work folder; had {"extract",
    // "-j", "0", "test.dat"} gone ahead, a.txt would show up here.
    EXPECT_EQ(tree(), (std::map<std::string, std::string>{}));
}

// A usage error names the first word at fault, not the last: a word where
// the command was expected is an unknown command even when a command follows.
TEST_F(CommandLine, AUsageErrorNamesTheFirstWordAtFault) {
    writeArchive({Entry("a.txt", "a")});
    // The general usage line, shown only when no word of the arguments is a known command.
    const std::string commands = "kdat list|info|test|extract|cat|create|diff|update|mount|conflicts [OPTIONS] ARCHIVE... (kdat --help tells more)";
    const std::string info = "kdat info [--json] ARCHIVE...";
    const std::string cat =
        "kdat cat [-i|--include GLOB]... [-x|--exclude GLOB]... [--name-encoding ENC] ARCHIVE [ENTRY...]";
    const std::string diff = "kdat diff [--json | -q|--quiet] [-c|--checksum] [-j N] [--name-encoding ENC] A B";
    const std::string extract =
        "kdat extract [-C DIR] [-j N] [-k|--keep-existing] [-f|--force] [-i|--include GLOB]... [-x|--exclude GLOB]... "
        "[-q|--quiet] [--progress|--no-progress] [--name-encoding ENC] [--stack [--layers FILE] [--first-wins]] "
        "ARCHIVE...";
    // Each case has two faults, and only the earlier one is named. A command word found later
    // still picks the usage line: "bar baz info" reports bar but shows info's usage. After diff's
    // two operands A and B, "more" is the first extra word. In the cat case, -z is reported even
    // though it stands after the entry operands.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"x", "test.dat"}, "unknown command x; usage: " + commands},
        {{"test.dat", "x"}, "unknown command test.dat; usage: " + commands},
        {{"bar", "baz", "info", "test.dat"}, "unknown command bar; usage: " + info},
        {{"--frob", "-z", "info", "test.dat"}, "unknown option --frob; usage: " + info},
        {{"info", "--quiet", "--loud", "test.dat"}, "unknown option --quiet; usage: " + info},
        {{"diff", "test.dat", "a", "more", "most"}, "unexpected operand more; usage: " + diff},
        {{"cat", "test.dat", "a.txt", "-z", "more"}, "unknown option -z; usage: " + cat},
        {{"extract", "-k", "-z", "-y", "test.dat"}, "unknown option -z; usage: " + extract},
    };
    for (const auto& [arguments, reason] : cases) {
        SCOPED_TRACE(reason);
        const RunResult run = kdat(arguments);
        EXPECT_EQ(run.status, 2) << describe(run);
        EXPECT_EQ(run.out, "");
        // Compared in full, so both the reason and the exact usage text of the command are fixed.
        EXPECT_EQ(run.err, "kdat: " + reason + "\n");
    }
    EXPECT_EQ(tree(), (std::map<std::string, std::string>{}));
}

// Every error line is masked as a whole, whichever command writes it and
// wherever its text came from: here the command line itself.
TEST_F(CommandLine, ControlBytesInAnArgumentAreMaskedInTheErrorLine) {
    writeArchive({Entry("a.txt", "a")});
    // The literal is split after "\x07" because a hex escape takes in every hex digit that follows
    // it; written as one piece, the C of CODE would become part of that escape.
    const std::string encoding = "NO\x1b[31mSUCH\x07" "CODE\x7f";
    // Each control byte (ESC, BEL and DEL) becomes one '?', and the printable bytes around it stay
    // as they are: "\x1b[31m" turns into "?[31m".
    const std::string masked = "NO?[31mSUCH?CODE?";
    // Every command that takes --name-encoding rejects the bad name the same way, with the same
    // masked line.
    const std::vector<std::vector<std::string>> cases = {
        {"list", "--name-encoding", encoding, "test.dat"},
        {"test", "--name-encoding", encoding, "test.dat"},
        {"extract", "--name-encoding", encoding, "-C", "out", "test.dat"},
        {"cat", "--name-encoding", encoding, "test.dat", "a.txt"},
        {"create", "--name-encoding", encoding, "new.dat", "test.dat"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments.front());
        const RunResult run = kdat(arguments);
        EXPECT_EQ(run.status, 2) << describe(run);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "kdat: unknown name encoding " + masked + "\n");
    }
    // The usage-error path masks too; the line is checked only as far as "usage: kdat ", since
    // what follows is the general usage line.
    const RunResult usage = kdat({"frob\x1b]0;title\x07"});
    EXPECT_EQ(usage.status, 2) << describe(usage);
    EXPECT_TRUE(usage.err.starts_with("kdat: unknown command frob?]0;title?; usage: kdat ")) << usage.err;
    EXPECT_EQ(tree(), (std::map<std::string, std::string>{}));
}

// A full disk under standard output fails the run with one line, however
// many writes met it: cat's entry, larger than the stream's buffer, then the
// flush at the end.
TEST_F(CommandLine, OutputThatCannotBeWrittenIsToldOnce) {
    // One MiB stored as a compressed entry, so cat's write is larger than the output stream's
    // buffer and fails before the final flush does.
    writeArchive({Entry("a.bin", std::string(1 << 20, 'a'), true)});
    for (const std::string command : {"cat test.dat a.bin", "list test.dat", "test test.dat"}) {
        SCOPED_TRACE(command);
        // The shell redirects standard output to /dev/full and execs kdat, whose path arrives as
        // $0. The command words are left unquoted so that the shell splits them, and the work
        // folder makes test.dat resolve.
        const RunResult run = fixture::runProgram(
            "/bin/sh", {"-c", "exec \"$0\" " + command + " >/dev/full", fixture::kdatPath()}, {.workFolder = pathOf("")});
        EXPECT_EQ(run.status, 1) << describe(run);
        // Exactly one line, even though the write of the entry and the closing flush both failed.
        EXPECT_EQ(run.err, "kdat: cannot write to standard output: No space left on device\n");
    }
}

// Each help text must go to standard output with status 0 and must mention every listed word
// somewhere.
TEST_F(CommandLine, HelpGoesToStandardOutput) {
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
        {{"--help"}, {"list", "info", "test", "extract", "cat"}},
        {{"-h"}, {"list", "info", "test", "extract", "cat"}},
        {{"list", "--help"}, {"--json", "--include", "--exclude", "--name-encoding"}},
        {{"info", "--help"}, {"--json"}},
        {{"test", "--help"}, {"--quiet"}},
        {{"extract", "--help"}, {"--keep-existing", "--include", "--exclude", "--progress", "--no-progress", "-C"}},
        {{"cat", "--help"}, {"ENTRY"}},
    };
    for (const auto& [arguments, mentioned] : cases) {
        // For the single-word cases front and back are the same word, so the label reads "--help
        // --help".
        SCOPED_TRACE(arguments.front() + " " + arguments.back());
        const RunResult run = kdat(arguments);
        EXPECT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(run.err, "");
        for (const std::string& word : mentioned) EXPECT_NE(run.out.find(word), std::string::npos) << word;
    }
}

TEST_F(CommandLine, VersionIsOneLineWithTheNumber) {
    const RunResult run = kdat({"--version"});
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(linesOf(run.out).size(), 1u) << run.out;
    // The first '.' must have a digit on both sides, so "kdat 1.4" passes. A line with no dot
    // stops the test here, before it is indexed.
    const std::size_t dot = run.out.find('.');
    ASSERT_NE(dot, std::string::npos) << run.out;
    EXPECT_TRUE(dot > 0 && std::isdigit(static_cast<unsigned char>(run.out[dot - 1])) &&
                std::isdigit(static_cast<unsigned char>(run.out[dot + 1])))
        << run.out;
}

// Three archives in one run, each sound or failing in its own way. Every one
// is still done, and the status is the worst met.
enum class State { sound, corruptEntry, missing, notDat };

// The state of each archive in the order of paths_, and the exit status expected for the whole
// run.
struct Batch {
    std::vector<State> states;
    int status;
};

class ArchiveBatch : public KdatTest {
protected:
    // Each archive sits in its own subfolder, so extracting all three into one folder shows which
    // archive wrote which file.
    const std::vector<std::string> paths_ = {"one/a.dat", "two/b.dat", "three/c.dat"};

    // Wipes and rebuilds the folder for every batch, so nothing is left over from the batch
    // before. An archive that opens holds its own entry, whose content is the archive's path.
    void prepare(const std::vector<State>& states) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        for (std::size_t i = 0; i < paths_.size(); ++i) {
            const std::string path = paths_[i];
            // The entry name comes from the index: 0 gives a.txt, 1 gives b.txt, 2 gives c.txt.
            const std::string own = std::string(1, static_cast<char>('a' + i)) + ".txt";
            Entry corrupt("bad.bin", "unreachable", true);
            // Replacing the payload makes decompression fail. Since the entry is written second,
            // the error names it as #2.
            corrupt.payload = "no zlib stream here";
            switch (states[i]) {
                case State::sound:
                    writeArchive({Entry(own, path)}, {}, path);
                    break;
                case State::corruptEntry:
                    writeArchive({Entry(own, path), corrupt}, {}, path);
                    break;
                case State::missing:
                    // Only the parent folder is made, so the open fails on the file itself; the
                    // folder still shows up in the extracted tree.
                    fs::create_directories(pathOf(path).substr(0, pathOf(path).rfind('/')));
                    break;
                case State::notDat:
                    // The same entry written under another magic, so kdat must reject the file as
                    // not a DAT archive rather than read it.
                    writeArchive({Entry(own, path)}, {.magic = "PK\x03\x04"}, path);
                    break;
            }
        }
    }
    // The standard error expected for one archive; a sound archive adds nothing.
    static std::string archiveError(const std::string& path, State state) {
        if (state == State::missing) return "kdat: " + path + ": cannot open: No such file or directory\n";
        if (state == State::notDat) return "kdat: " + path + ": not a DAT archive\n";
        if (state == State::corruptEntry) return "kdat: " + path + ": #2 bad.bin: compressed data is corrupt\n";
        return "";
    }
    // The states that get past opening; only these have their entry extracted and a summary line
    // printed.
    static bool opens(State state) { return state == State::sound || state == State::corruptEntry; }
};

// The status is the worst one met: 0 when all are sound, 1 for a corrupt entry, and 2 once any
// archive is missing or is not a DAT archive, even when a corrupt entry comes along with it.
const std::vector<Batch> kBatches = {
    {{State::sound, State::sound, State::sound}, 0},          {{State::sound, State::corruptEntry, State::sound}, 1},
    {{State::sound, State::missing, State::sound}, 2},        {{State::notDat, State::sound, State::sound}, 2},
    {{State::sound, State::missing, State::corruptEntry}, 2}, {{State::corruptEntry, State::sound, State::notDat}, 2},
};

TEST_F(ArchiveBatch, TestGoesOnPastAFailure) {
    for (const Batch& batch : kBatches) {
        prepare(batch.states);
        std::string out;
        std::string err;
        for (std::size_t i = 0; i < paths_.size(); ++i) {
            err += archiveError(paths_[i], batch.states[i]);
            // Summary lines appear only for archives that open; the error lines are gathered
            // separately, in operand order.
            if (batch.states[i] == State::sound) out += paths_[i] + ": 1 entry, 0 problems\n";
            if (batch.states[i] == State::corruptEntry) out += paths_[i] + ": 2 entries, 1 problem\n";
        }
        SCOPED_TRACE(out + err);
        const RunResult run = kdat({"test", paths_[0], paths_[1], paths_[2]});
        EXPECT_EQ(run.status, batch.status) << describe(run);
        EXPECT_EQ(run.out, out);
        EXPECT_EQ(run.err, err);
    }
}

// Without -C the extraction goes to the work folder, so each own file lands beside the subfolders.
TEST_F(ArchiveBatch, ExtractGoesOnPastAFailure) {
    for (const Batch& batch : kBatches) {
        prepare(batch.states);
        std::string out;
        std::string err;
        std::map<std::string, std::string> expected;
        for (std::size_t i = 0; i < paths_.size(); ++i) {
            const std::string own = std::string(1, static_cast<char>('a' + i)) + ".txt";
            // Every archive's top folder is expected, even a missing archive's, because prepare
            // creates it.
            expected[paths_[i].substr(0, paths_[i].find('/'))] = kFolder;
            err += archiveError(paths_[i], batch.states[i]);
            if (!opens(batch.states[i])) continue;
            expected[own] = paths_[i];
            // A corrupt entry is counted as failed, while the archive's own entry is still
            // written.
            out += "x " + own + "\n" + paths_[i] + ": 1 written, 0 skipped, " +
                   (batch.states[i] == State::corruptEntry ? "1" : "0") + " failed\n";
        }
        SCOPED_TRACE(out + err);
        const RunResult run = kdat({"extract", paths_[0], paths_[1], paths_[2]});
        EXPECT_EQ(run.status, batch.status) << describe(run);
        EXPECT_EQ(run.out, out);
        EXPECT_EQ(run.err, err);
        // Passing paths_ leaves the archives themselves out of the listing.
        EXPECT_EQ(tree(paths_), expected);
    }
}

// With both streams on one pipe, each error line stands where it happened:
// after the lines of the archives before it, before the closing line of its own.
TEST_F(ArchiveBatch, LinesKeepTheirOrderOnOnePipe) {
    // On one pipe, a corrupt entry's error line must come after its archive's x line and before
    // its summary line; an archive that does not open contributes only its error line.
    for (const Batch& batch : kBatches) {
        prepare(batch.states);
        std::string tested;
        std::string extracted;
        for (std::size_t i = 0; i < paths_.size(); ++i) {
            const std::string own = std::string(1, static_cast<char>('a' + i)) + ".txt";
            const std::string error = archiveError(paths_[i], batch.states[i]);
            if (batch.states[i] == State::sound) {
                tested += paths_[i] + ": 1 entry, 0 problems\n";
                extracted += "x " + own + "\n" + paths_[i] + ": 1 written, 0 skipped, 0 failed\n";
            } else if (batch.states[i] == State::corruptEntry) {
                tested += error + paths_[i] + ": 2 entries, 1 problem\n";
                extracted += "x " + own + "\n" + error + paths_[i] + ": 1 written, 0 skipped, 1 failed\n";
            } else {
                tested += error;
                extracted += error;
            }
        }
        SCOPED_TRACE(extracted);
        const RunResult test = kdatIntoOnePipe({"test", paths_[0], paths_[1], paths_[2]});
        EXPECT_EQ(test.status, batch.status) << describe(test);
        EXPECT_EQ(test.out, tested);
        const RunResult extract = kdatIntoOnePipe({"extract", paths_[0], paths_[1], paths_[2]});
        EXPECT_EQ(extract.status, batch.status) << describe(extract);
        EXPECT_EQ(extract.out, extracted);
    }
}

// list still prints the first archive, with its header and count, while the two that do not open
// are reported on standard error in operand order.
TEST_F(ArchiveBatch, ListAndInfoGoOnPastAnArchiveThatDoesNotOpen) {
    prepare({State::sound, State::missing, State::notDat});
    const RunResult list = kdat({"list", paths_[0], paths_[1], paths_[2]});
    EXPECT_EQ(list.status, 2) << describe(list);
    EXPECT_TRUE(list.out.starts_with("one/a.dat:\n")) << list.out;
    EXPECT_NE(list.out.find("1 entry, "), std::string::npos) << list.out;
    EXPECT_EQ(list.err, archiveError(paths_[1], State::missing) + archiveError(paths_[2], State::notDat));

    // Operands are given in reverse, so only one JSON line is expected, for the last archive, and
    // the errors follow the operand order: c.dat first, then b.dat.
    const RunResult info = kdat({"info", "--json", paths_[2], paths_[1], paths_[0]});
    EXPECT_EQ(info.status, 2) << describe(info);
    ASSERT_EQ(linesOf(info.out).size(), 1u) << info.out;
    EXPECT_TRUE(info.out.starts_with("{\"archive\":\"one/a.dat\",")) << info.out;
    EXPECT_EQ(info.err, archiveError(paths_[2], State::notDat) + archiveError(paths_[1], State::missing));
}

}  // namespace
}  // namespace kdat_e2e
