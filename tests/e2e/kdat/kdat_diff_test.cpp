// kdat diff: the files that differ between two sides, each an archive or a
// folder, named as each side spells them, in each side's order.
#include <nlohmann/json.hpp>

#include <optional>

#include "tests/e2e/kdat/kdat_fixture.h"
#include "tests/support/noise.h"

namespace kdat_e2e {
namespace {

// An archive of these entries, or a folder of these files.
struct Side {
    // When engaged, even holding no entries, the side is written as an archive; only when empty
    // does `write` make a folder from `files`.
    std::optional<std::vector<Entry>> entries;
    Files files;
};

// Each helper fills one member and leaves the other empty, so `write` can tell an archive from a
// folder by `entries` alone.
Side archiveOf(std::vector<Entry> entries) { return {std::move(entries), {}}; }
Side folderOf(Files files) { return {std::nullopt, std::move(files)}; }

// One diff run: `what` labels the trace, `out` is the whole expected standard output and `status`
// the exit code, 0 when the sides are equal and 1 when any change is listed.
struct Case {
    const char* what;
    Side a;
    Side b;
    std::string out;
    int status;
};

class DiffCommand : public KdatTest {
protected:
    // The side written at `name`: "name.dat" for an archive, the folder "name" otherwise.
    std::string write(const Side& side, const std::string& name) const {
        // Sides are named "a" and "b", so an archive lands at "a.dat" or "b.dat", and the path
        // returned here is the operand kdat sees and later prints.
        if (side.entries) return writeArchive(*side.entries, {}, name + ".dat");
        writeTree(name, side.files);
        return name;
    }
};

// The third argument marks the entry compressed, so content is compared after inflating; the first
// case shows that a stored and a compressed copy of the same bytes are equal.
Entry compressed(std::string name, std::string content) { return Entry(std::move(name), std::move(content), true); }

// Lines read "- " for only in A, "M " for in both but different, "+ " for only in B. For the
// second case, walking A gives gone.txt (-), same.txt (equal), changed.txt and longer.txt (M);
// then B's leftovers follow in B's order, new2.txt before new1.txt. A folder's files appear with
// '\' and in byte order, so B/x.txt sorts before a.txt and z.txt. With duplicates the last entry
// counts: in the sixth case A's last is DUP.txt "last" and B's last is dup.txt "same", so it is
// told as DUP.txt.
const Case kCases[] = {
    {"stored and compressed alike are equal", archiveOf({Entry("a.txt", "alpha"), compressed("b\\c.bin", "beta")}),
     archiveOf({compressed("a.txt", "alpha"), Entry("b\\c.bin", "beta")}), "", 0},
    {"removed and changed in A's order, then added in B's",
     archiveOf({Entry("gone.txt", "g"), Entry("same.txt", "s"), compressed("changed.txt", "abc"),
                Entry("longer.txt", "ab")}),
     archiveOf({Entry("new2.txt", "n"), Entry("longer.txt", "abc"), compressed("changed.txt", "abd"),
                Entry("same.txt", "s"), Entry("new1.txt", "n")}),
     "- gone.txt\nM changed.txt\nM longer.txt\n+ new2.txt\n+ new1.txt\n", 1},
    {"names equal without case, '\\' and '/' alike", archiveOf({Entry("Data\\Read Me.TXT", "r")}),
     archiveOf({Entry("data/read me.txt", "r")}), "", 0},
    {"named as each side spells them", archiveOf({Entry("Data\\A.txt", "1"), Entry("old.txt", "o")}),
     archiveOf({Entry("data/a.txt", "2"), Entry("NEW.txt", "n")}), "M Data\\A.txt\n- old.txt\n+ NEW.txt\n", 1},
    {"of duplicates the last counts", archiveOf({Entry("dup.txt", "old"), Entry("DUP.txt", "new")}),
     archiveOf({Entry("Dup.TXT", "new")}), "", 0},
    {"of duplicates the last counts, and names the change",
     archiveOf({Entry("dup.txt", "same"), Entry("x.txt", "x"), Entry("DUP.txt", "last")}),
     archiveOf({Entry("dup.txt", "last"), Entry("X.TXT", "x"), Entry("dup.txt", "same")}), "M DUP.txt\n", 1},
    {"a name extraction refuses is still compared",
     archiveOf({Entry("..\\evil.txt", "e"), Entry("\\abs.txt", "a")}),
     archiveOf({Entry("..\\evil.txt", "e"), Entry("\\abs.txt", "b")}), "M \\abs.txt\n", 1},
    {"archive and folder", archiveOf({Entry("Sub\\a.txt", "a"), compressed("b.txt", "b"), Entry("same.bin", "s")}),
     folderOf({{"Sub/a.txt", "A"}, {"same.bin", "s"}, {"c.txt", "c"}}), "M Sub\\a.txt\n- b.txt\n+ c.txt\n", 1},
    {"folder and archive, in the order create packs a folder",
     folderOf({{"z.txt", "z"}, {"B/x.txt", "x"}, {"a.txt", "a"}}), archiveOf({compressed("b\\X.TXT", "y")}),
     "M B\\x.txt\n- a.txt\n- z.txt\n", 1},
    {"folder and folder", folderOf({{"one/a.txt", "a"}, {"two.txt", "2"}, {"empty.txt", ""}}),
     folderOf({{"one/a.txt", "b"}, {"two.txt", "2"}, {"empty.txt", ""}, {"three.txt", "3"}}),
     "M one\\a.txt\n+ three.txt\n", 1},
    {"a folder equal to the archive", folderOf({{"d/e/f.txt", "deep"}, {"g.txt", ""}}),
     archiveOf({Entry("g.txt", ""), compressed("D\\E\\F.txt", "deep")}), "", 0},
    {"a name that cannot be a file is only in the archive", archiveOf({Entry("..\\evil.txt", "e")}),
     folderOf({{"evil.txt", "e"}}), "- ..\\evil.txt\n+ evil.txt\n", 1},
    {"a name that is not UTF-8, shown as its bytes", archiveOf({Entry("caf\xE9.txt", "c")}),
     folderOf({{"caf\xC3\xA9.txt", "c"}}), "- caf\xE9.txt\n+ caf\xC3\xA9.txt\n", 1},
};

// Each case runs twice, once plainly and once with -q, against the same pair of written sides.
TEST_F(DiffCommand, TellsEachChangeInOrder) {
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.what);
        // The folder is emptied between cases so that one case's "a" folder or "a.dat" cannot
        // leave files behind for the next.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        const std::string a = write(test.a, "a");
        const std::string b = write(test.b, "b");
        const RunResult run = kdat({"diff", a, b});
        // describe(run) is only shown when the status check fails, to show the whole run.
        EXPECT_EQ(run.status, test.status) << describe(run);
        EXPECT_EQ(run.out, test.out);
        // Changes go to standard output only; a clean comparison writes nothing to standard error.
        EXPECT_EQ(run.err, "");
        // Quiet keeps the exit status, which is what tells equal from different, but prints
        // nothing on either stream.
        const RunResult quiet = kdat({"diff", "-q", a, b});
        EXPECT_EQ(quiet.status, test.status) << describe(quiet);
        EXPECT_EQ(quiet.out + quiet.err, "");
    }
}

// The archive name has single bytes where the folder's name has multi-byte UTF-8 sequences, and it
// also differs in case and separator; only with --name-encoding CP1252 converting the archive's
// names do the two match and the run ends with 0.
TEST_F(DiffCommand, ConvertsArchiveNamesToCompareThemWithAFolders) {
    writeArchive({Entry("caf\xE9\\men\xFA.txt", "cp1252")}, {}, "a.dat");
    writeTree("b", {{"caf\xC3\xA9/MEN\xC3\xBA.txt", "cp1252"}});
    const RunResult run = kdat({"diff", "--name-encoding", "CP1252", "a.dat", "b"});
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.out, "");
}

// numberA and numberB are each entry's 1-based position in its archive: caf…txt is A's 2nd,
// Changed.txt is A's 3rd and B's 1st, new.txt is B's 2nd. A name that is not UTF-8 is shown with
// U+FFFD and its raw bytes in hex under nameBytes.
TEST_F(DiffCommand, JsonIsOneDocumentWithEachChangesNumbers) {
    writeArchive({Entry("same.txt", "s"), Entry("caf\xE9.txt", "c"), compressed("Changed.txt", "1")}, {}, "a.dat");
    writeArchive({Entry("changed.TXT", "2"), Entry("new.txt", "n"), Entry("same.txt", "s")}, {}, "b.dat");
    // Folder files have no entry number, so changes against this folder carry only numberB, and
    // new.txt, equal on both sides, is not listed.
    writeTree("tree", {{"new.txt", "n"}});
    const RunResult run = kdat({"diff", "--json", "a.dat", "b.dat"});
    EXPECT_EQ(run.status, 1) << describe(run);
    // The whole document must sit on a single line of output.
    ASSERT_EQ(linesOf(run.out).size(), 1u) << run.out;
    const auto document = nlohmann::json::parse(run.out);
    EXPECT_EQ(document, nlohmann::json::parse(R"({"a": "a.dat", "b": "b.dat", "changes": [
        {"change": "-", "name": "caf\ufffd.txt", "nameBytes": "636166e92e747874", "numberA": 2},
        {"change": "M", "name": "Changed.txt", "numberA": 3, "numberB": 1},
        {"change": "+", "name": "new.txt", "numberB": 2}]})"));

    const RunResult withFolder = kdat({"diff", "--json", "tree", "b.dat"});
    EXPECT_EQ(withFolder.status, 1) << describe(withFolder);
    EXPECT_EQ(nlohmann::json::parse(withFolder.out), nlohmann::json::parse(R"({"a": "tree", "b": "b.dat", "changes": [
        {"change": "+", "name": "changed.TXT", "numberB": 1},
        {"change": "+", "name": "same.txt", "numberB": 3}]})"));

    // With nothing changed the document still appears, compact, with an empty changes array, and
    // the status is 0.
    const RunResult equal = kdat({"diff", "--json", "b.dat", "b.dat"});
    EXPECT_EQ(equal.status, 0) << describe(equal);
    EXPECT_EQ(equal.out, "{\"a\":\"b.dat\",\"b\":\"b.dat\",\"changes\":[]}\n");
}

// An entry that cannot be read is told, on either side, and the others are
// still compared; the run ends with 2.
TEST_F(DiffCommand, AnUnreadableEntryIsToldAndTheRestCompared) {
    // Entry #1 of a.dat keeps its name and size but carries bytes that will not inflate, so
    // reading it fails while the entry table stays valid.
    Entry corrupt = compressed("bad.txt", "content");
    corrupt.payload = "not a zlib stream";
    Entry pastTheEnd("far.txt", "far");
    // An offset far beyond the end of this small archive makes entry #3 of b.dat unreadable before
    // any byte of it is read.
    pastTheEnd.offset = 0xFFFFFF00u;
    writeArchive({corrupt, Entry("after.txt", "x"), Entry("far.txt", "far")}, {}, "a.dat");
    writeArchive({Entry("bad.txt", "content"), Entry("after.txt", "y"), pastTheEnd}, {}, "b.dat");
    const RunResult run = kdat({"diff", "a.dat", "b.dat"});
    // An unreadable entry outranks a change: after.txt still differs and is printed, but the run
    // ends with 2, not 1.
    EXPECT_EQ(run.status, 2) << describe(run);
    EXPECT_EQ(run.out, "M after.txt\n");
    EXPECT_EQ(run.err,
              "kdat: a.dat: #1 bad.txt: compressed data is corrupt\n"
              "kdat: b.dat: #3 far.txt: payload reaches past the end of the file\n");

    writeTree("tree", {{"bad.txt", "content"}});
    // Against a folder, with -q, the unreadable entry is still told on standard error and still
    // ends the run with 2; only standard output is silenced.
    const RunResult withFolder = kdat({"diff", "-q", "tree", "a.dat"});
    EXPECT_EQ(withFolder.status, 2) << describe(withFolder);
    EXPECT_EQ(withFolder.out, "");
    EXPECT_EQ(withFolder.err, "kdat: a.dat: #1 bad.txt: compressed data is corrupt\n");
}

// A payload past the end of its file is found before a byte is read, so it
// is what is told of a pair, whatever the other side's fault; sizes that
// differ tell a change without reading either.
TEST_F(DiffCommand, APayloadPastTheEndIsToldBeforeAnyOtherFault) {
    Entry pastTheEnd("far.txt", "far");
    pastTheEnd.offset = 0xFFFFFF00u;
    Entry corrupt = compressed("far.txt", "far");
    corrupt.payload = "not a zlib stream";
    const std::string inA = "kdat: a.dat: #1 far.txt: payload reaches past the end of the file\n";
    const std::string inB = "kdat: b.dat: #1 far.txt: payload reaches past the end of the file\n";
    // Like `Case`, but with the expected standard error, since each case here tells a fault.
    const struct {
        const char* what;
        Side a;
        Side b;
        std::string out;
        std::string err;
        int status;
    } cases[] = {
        {"in A", archiveOf({pastTheEnd}), archiveOf({Entry("far.txt", "far")}), "", inA, 2},
        {"in B", archiveOf({Entry("far.txt", "far")}), archiveOf({pastTheEnd}), "", inB, 2},
        {"in both: A's is told", archiveOf({pastTheEnd}), archiveOf({pastTheEnd}), "", inA, 2},
        {"in B, A's stream corrupt", archiveOf({corrupt}), archiveOf({pastTheEnd}), "", inB, 2},
        {"in A, B's stream corrupt", archiveOf({pastTheEnd}), archiveOf({corrupt}), "", inA, 2},
        {"in B, against a folder's file", folderOf({{"far.txt", "far"}}), archiveOf({pastTheEnd}), "", inB, 2},
        {"of another size: a change", archiveOf({Entry("far.txt", "farther")}), archiveOf({pastTheEnd}),
         "M far.txt\n", "", 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // Sides are written and the run made in one step; output names are "a.dat" and "b.dat" as
        // `write` returns them.
        const RunResult run = kdat({"diff", write(test.a, "a"), write(test.b, "b")});
        EXPECT_EQ(run.status, test.status) << describe(run);
        EXPECT_EQ(run.out, test.out);
        EXPECT_EQ(run.err, test.err);
    }
}

// Each case fails before any comparison: no change is printed and the status is 2, whichever side
// or operand is at fault.
TEST_F(DiffCommand, ASideThatCannotBeReadEndsWithTwoAndNoChanges) {
    writeArchive({Entry("a.txt", "a")}, {}, "a.dat");
    writeBytes("not an archive at all", "junk.dat");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"diff", "a.dat", "missing.dat"}, "kdat: missing.dat: cannot open: No such file or directory\n"},
        {{"diff", "junk.dat", "a.dat"}, "kdat: junk.dat: not a DAT archive\n"},
        {{"diff", "a.dat"}, "kdat: missing operand B; usage: kdat diff [--json | -q|--quiet] [-c|--checksum] [-j N] "
                            "[--name-encoding ENC] A B\n"},
    };
    for (const auto& [arguments, err] : cases) {
        // The last argument differs in each case, so it serves as the trace label.
        SCOPED_TRACE(arguments.back());
        const RunResult run = kdat(arguments);
        EXPECT_EQ(run.status, 2) << describe(run);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, err);
    }
}

// Larger than the whole-read limit: both sides are read in chunks, in step.
TEST_F(DiffCommand, ALargeEntryDifferingInItsLastByteDiffers) {
    // 16 << 20 bytes is 16 MiB of zeros; only the final byte of the other copy differs, so a
    // comparison that stopped early or skipped the last chunk would call the sides equal.
    const std::string zeros(16 << 20, '\0');
    std::string lastDiffers = zeros;
    lastDiffers.back() = '\1';
    // Both are compressed with equal inflated sizes, so the size check cannot tell them apart and
    // the contents must be read to the end.
    writeArchive({compressed("big.bin", zeros)}, {}, "a.dat");
    writeArchive({compressed("big.bin", lastDiffers)}, {}, "b.dat");
    writeArchive({Entry("big.bin", zeros)}, {}, "stored.dat");
    writeTree("same", {{"big.bin", zeros}});
    writeTree("other", {{"big.bin", lastDiffers}});
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"a.dat", "b.dat", "M big.bin\n"},   {"a.dat", "stored.dat", ""}, {"stored.dat", "b.dat", "M big.bin\n"},
        {"a.dat", "same", ""},               {"other", "a.dat", "M big.bin\n"}, {"same", "other", "M big.bin\n"},
    };
    for (const auto& [a, b, out] : cases) {
        SCOPED_TRACE(a + " " + b);
        // -j 2 runs the comparison on two threads; the result must match what a single thread
        // would give.
        const RunResult run = kdat({"diff", "-j", "2", a, b});
        // The status follows from the expected output: no lines means equal (0), any line means a
        // change (1).
        EXPECT_EQ(run.status, out.empty() ? 0 : 1) << describe(run);
        EXPECT_EQ(run.out, out);
    }
}

}  // namespace
}  // namespace kdat_e2e
