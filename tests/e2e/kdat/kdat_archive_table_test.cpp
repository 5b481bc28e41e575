// Every command against one table of archives: a sound one, each fault an
// archive can hold, and names chosen to escape the output folder or to take
// over a terminal. The entry under test is #2, between two sound ones that
// must still be done.
#include <cstdio>
#include <optional>
#include <regex>

#include "tests/e2e/kdat/kdat_fixture.h"
#include "tests/support/noise.h"

namespace kdat_e2e {
namespace {

// Each kind sets what every command must do. Only badArchive ends list, test, extract and cat with
// status 2, and info makes that exception for the two unreadable-directory cases. Extract writes
// sound and shortData entries and counts badName and badData entries as failed. cat prints the
// bytes of sound and badName entries.
enum class Kind {
    sound,       // every command succeeds
    badName,     // test and extract refuse the name; the bytes are sound
    badData,     // the bytes cannot be had
    shortData,   // the stream inflates to fewer bytes than the size: written as inflated, still a problem
    badArchive,  // the archive itself is refused
};

// One row of the table. prepare writes subject as entry #2, between kFirst and kThird. The later
// fields have defaults, so the helpers below can brace-initialise only the first five or six.
struct ArchiveCase {
    std::string label;  // also the case's folder
    Kind kind;
    std::optional<Entry> subject;                     // entry #2
    std::string shown;                                // its name as lines show it
    std::string reason;                               // what the error line says
    std::map<std::string, std::string> written = {};  // what extracting it adds below out/
    Layout layout = {};
    std::optional<std::string> bytes = {};  // the archive's bytes instead of the entries'
    bool missing = false;                   // no archive at all
    bool infoNamesEntry = false;            // info lists a problem naming #2
};

Entry make(std::string name, std::string content, bool compressed = false) {
    return Entry(std::move(name), std::move(content), compressed);
}
// Overrides the recorded size and leaves the content alone, so the two can disagree: "abc" with a
// size of 1000 reaches past the end of the file.
Entry withSize(Entry entry, std::uint32_t size) {
    entry.size = size;
    return entry;
}
// The offset is set on its own. In payload-end-wraps, 0xFFFFFFF8 plus a size of 16 is 0x100000008,
// which is 8 once it wraps to 32 bits, so it only passes a bounds check done without overflow.
Entry withOffset(Entry entry, std::uint32_t offset) {
    entry.offset = offset;
    return entry;
}
// The entry's stored bytes, and a packed size of their length unless given.
Entry withPayload(Entry entry, std::string payload, std::optional<std::uint32_t> packedSize = {}) {
    // compressed-past-end passes 100000 here, so the packed size claims far more bytes than the
    // real zlib stream stored after it.
    entry.packedSize = packedSize.value_or(static_cast<std::uint32_t>(payload.size()));
    entry.payload = std::move(payload);
    return entry;
}

// 3000 'q's and "tail", 3004 bytes, which zlib packs into a short stream that the corrupt cases
// then damage.
const std::string kCompressible = std::string(3000, 'q') + "tail";
const std::string kStream = fixture::compressZlib(kCompressible);
// A zlib stream ends with its Adler-32 check value, so flipping the lowest bit of the last byte
// leaves the deflate data intact and makes only the check fail.
std::string withLastByteFlipped(std::string text) {
    text.back() = static_cast<char>(text.back() ^ 0x01);
    return text;
}

// 124 'n's plus ".txt" is 128 characters.
const std::string kLongName = std::string(124, 'n') + ".txt";  // fills the 128-byte field, no NUL

// A case with no reason. Its written map lists what extracting #2 adds beneath out/, next to the
// first and third entries.
ArchiveCase sound(std::string label, Entry subject, std::string shown, std::map<std::string, std::string> written) {
    return {std::move(label), Kind::sound, std::move(subject), std::move(shown), "", std::move(written)};
}
// The name is shown exactly as stored, so this suits only names with no control bytes; those go
// through sound or unsafeName with an explicit shown form.
ArchiveCase entryFault(std::string label, Kind kind, Entry subject, std::string reason) {
    std::string shown = subject.name;
    return {std::move(label), kind, std::move(subject), std::move(shown), std::move(reason)};
}
// The content names the label, so CatByNumber can tell each unsafe entry's bytes from the others.
ArchiveCase unsafeName(std::string label, std::string name, std::string shown, std::string reason = "unsafe name") {
    Entry subject = make(std::move(name), "bytes of " + label);
    return {std::move(label), Kind::badName, std::move(subject), std::move(shown), std::move(reason)};
}
// The subject is a plain entry and shown stays empty, because an archive fault is reported with
// archiveLine, which names no entry.
ArchiveCase archiveFault(std::string label, std::string reason) {
    return {std::move(label), Kind::badArchive, make("x.txt", "x"), "", std::move(reason)};
}
// These modifiers take the case by value and return it changed, so they nest around the
// constructors, as in writing(entryFault(...)).
ArchiveCase withLayout(ArchiveCase archiveCase, Layout layout) {
    archiveCase.layout = std::move(layout);
    return archiveCase;
}
ArchiveCase withBytes(ArchiveCase archiveCase, std::string bytes) {
    archiveCase.bytes = std::move(bytes);
    return archiveCase;
}
ArchiveCase notThere(ArchiveCase archiveCase) {
    archiveCase.missing = true;
    return archiveCase;
}
ArchiveCase writing(ArchiveCase archiveCase, std::map<std::string, std::string> written) {
    archiveCase.written = std::move(written);
    return archiveCase;
}
ArchiveCase namedByInfo(ArchiveCase archiveCase) {
    archiveCase.infoNamesEntry = true;
    return archiveCase;
}

// Built once, on the first call, as a function-local static. Every test below walks the same rows,
// each in its own folder named by its label.
const std::vector<ArchiveCase>& cases() {
    static const std::vector<ArchiveCase> all = {
        sound("sound", make("sound\\deep.txt", "deep content", true), "sound\\deep.txt",
              {{"out/sound", kFolder}, {"out/sound/deep.txt", "deep content"}}),
        sound("control-bytes", make("bell\x07\x1b[31m.txt", "ring"), "bell??[31m.txt",
              {{"out/bell\x07\x1b[31m.txt", "ring"}}),
        sound("name-without-nul", make(kLongName, "long"), kLongName, {{"out/" + kLongName, "long"}}),

        namedByInfo(entryFault("payload-past-end", Kind::badData, withSize(make("past.bin", "abc"), 1000),
                               "payload reaches past the end of the file")),
        namedByInfo(entryFault("payload-end-wraps", Kind::badData,
                               withSize(withOffset(make("wrap.bin", "abc"), 0xFFFFFFF8u), 16),
                               "payload reaches past the end of the file")),
        namedByInfo(entryFault("compressed-past-end", Kind::badData,
                               withPayload(make("packed.bin", kCompressible, true), kStream, 100000),
                               "payload reaches past the end of the file")),
        entryFault("corrupt-stream", Kind::badData,
                   withPayload(make("bad.bin", kCompressible, true), "no zlib stream here"),
                   "compressed data is corrupt"),
        entryFault("stream-cut-short", Kind::badData,
                   withPayload(make("cut.bin", kCompressible, true), kStream.substr(0, kStream.size() - 6)),
                   "compressed data is corrupt"),
        entryFault("wrong-check-value", Kind::badData,
                   withPayload(make("check.bin", kCompressible, true), withLastByteFlipped(kStream)),
                   "compressed data is corrupt"),
        entryFault("inflates-to-more", Kind::badData, withSize(make("more.bin", "0123456789", true), 4),
                   "inflates to 10 bytes, more than its size of 4"),
        writing(entryFault("inflates-to-fewer", Kind::shortData, withSize(make("fewer.bin", "0123456789", true), 12),
                           "inflates to 10 bytes, fewer than its size of 12"),
                {{"out/fewer.bin", "0123456789"}}),

        unsafeName("parent-component", "..\\\x1b[31mx", "..\\?[31mx"),
        unsafeName("leading-separator", "\\abs", "\\abs"),
        unsafeName("leading-slash", "/abs", "/abs"),
        unsafeName("doubled-separator", "a\\\\b", "a\\\\b"),
        unsafeName("drive", "C:x", "C:x"),
        unsafeName("dots-and-spaces", ". .", ". ."),
        unsafeName("dots-and-spaces-folder", "a\\. .\\..\\..\\b", "a\\. .\\..\\..\\b"),
        unsafeName("trailing-separator", "dir\\", "dir\\", "name ends with a folder separator"),
        unsafeName("empty-name", "", "", "empty name"),

        notThere(archiveFault("missing-file", "cannot open: No such file or directory")),
        withLayout(archiveFault("not-a-dat-file", "not a DAT archive"), {.magic = "KDAX"}),
        withBytes(archiveFault("shorter-than-header", "too short for a DAT header: 8 bytes"), std::string("KDAT\x10\0\0\0", 8)),
        withBytes(archiveFault("empty-file", "empty file"), ""),
        withLayout(archiveFault("directory-past-end", "the directory reaches past the end of the file"),
                   {.directoryLength = 4 * 144}),
        withLayout(archiveFault("directory-offset-wraps", "the directory reaches past the end of the file"),
                   {.directoryOffset = 0xFFFFFFF0u}),
    };
    return all;
}

// The neighbours of #2. Their "x good.txt" and "x after.txt" lines must appear whatever #2 does,
// which shows that a fault in one entry does not stop the others.
const Entry kFirst = make("good.txt", "good");
const Entry kThird = make("after.txt", "after text", true);

// Matched on the reason text, so these two badArchive rows can be picked out without a Kind of
// their own.
bool directoryUnreadable(const ArchiveCase& archiveCase) {
    return archiveCase.reason == "the directory reaches past the end of the file";
}

std::string archiveLine(const ArchiveCase& archiveCase) { return "kdat: test.dat: " + archiveCase.reason + "\n"; }
// For example "kdat: test.dat: #2 past.bin: payload reaches past the end of the file\n".
std::string entryLine(const ArchiveCase& archiveCase) {
    return "kdat: test.dat: #2 " + archiveCase.shown + ": " + archiveCase.reason + "\n";
}

class ArchiveTable : public KdatTest {
protected:
    // Writes the case's archive as <label>/test.dat.
    void prepare(const ArchiveCase& archiveCase) {
        // The folder is made even for missing-file, because kdat runs inside it and must find no
        // test.dat there.
        fs::create_directories(pathOf(archiveCase.label));
        const std::string at = archiveCase.label + "/test.dat";
        if (archiveCase.missing) return;
        if (archiveCase.bytes) {
            // Raw bytes replace the built archive. For empty-file they are zero bytes, giving an
            // empty test.dat.
            writeBytes(*archiveCase.bytes, at);
        } else {
            writeArchive({kFirst, *archiveCase.subject, kThird}, archiveCase.layout, at);
        }
    }
    // test.dat is passed to tree so the archive itself is not counted; the test and cat tests
    // expect an empty map afterwards.
    std::map<std::string, std::string> treeOf(const ArchiveCase& archiveCase) const {
        return tree({"test.dat"}, archiveCase.label);
    }
};

// list reads only the directory, so entry faults and unsafe names still list with status 0. Only
// archive faults stop it.
TEST_F(ArchiveTable, List) {
    for (const ArchiveCase& archiveCase : cases()) {
        SCOPED_TRACE(archiveCase.label);
        prepare(archiveCase);
        const RunResult run = kdat({"list", "test.dat"}, archiveCase.label);
        if (archiveCase.kind == Kind::badArchive) {
            EXPECT_EQ(run.status, 2) << describe(run);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, archiveLine(archiveCase));
            continue;
        }
        EXPECT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(run.err, "");
        const std::vector<std::string> lines = linesOf(run.out);
        // Five lines, with entry n on line n, so lines[2] is #2 and lines[4] is the summary.
        ASSERT_EQ(lines.size(), 5u) << run.out;
        char offset[16];
        // With no offset set on the subject, the row must show 0x00000014, which is 20.
        // payload-end-wraps must show 0xfffffff8.
        std::snprintf(offset, sizeof offset, "0x%08x", archiveCase.subject->offset.value_or(20));
        EXPECT_TRUE(lines[2].starts_with("   2  ")) << lines[2];
        EXPECT_TRUE(lines[2].ends_with("  " + archiveCase.shown)) << lines[2];
        EXPECT_NE(lines[2].find(offset), std::string::npos) << lines[2];
        EXPECT_TRUE(lines[4].starts_with("3 entries, ")) << lines[4];
    }
}

TEST_F(ArchiveTable, Info) {
    for (const ArchiveCase& archiveCase : cases()) {
        SCOPED_TRACE(archiveCase.label);
        prepare(archiveCase);
        const RunResult run = kdat({"info", "test.dat"}, archiveCase.label);
        // An unreadable directory is one more problem for info, so those two cases fall through to
        // the problem checks instead of ending with status 2.
        if (archiveCase.kind == Kind::badArchive && !directoryUnreadable(archiveCase)) {
            EXPECT_EQ(run.status, 2) << describe(run);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, archiveLine(archiveCase));
            continue;
        }
        // Problems are what info is for: it reports them and succeeds.
        EXPECT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(run.err, "");
        std::vector<std::string> problems;
        for (const std::string& line : linesOf(run.out))
            if (line.starts_with("problem: ")) problems.push_back(line);
        const auto anyHolds = [&](const std::string& part) {
            return std::any_of(problems.begin(), problems.end(),
                               [&](const std::string& line) { return line.find(part) != std::string::npos; });
        };
        const auto anyNamesNumber = [&](int number) {
            // The number must stand alone, so the 2 inside "124" or "0x00000020" does not count as
            // naming entry #2.
            const std::regex standalone("(^|[^0-9])" + std::to_string(number) + "([^0-9]|$)");
            return std::any_of(problems.begin(), problems.end(),
                               [&](const std::string& line) { return std::regex_search(line, standalone); });
        };
        if (directoryUnreadable(archiveCase)) {
            EXPECT_TRUE(anyHolds("directory")) << run.out;
        }
        if (archiveCase.infoNamesEntry) {
            EXPECT_TRUE(anyHolds(archiveCase.shown) && anyNamesNumber(2)) << run.out;
        }
        // Only the sound row is required to report no problems. Rows whose faults info might not
        // notice are checked for status alone.
        if (archiveCase.label == "sound") {
            EXPECT_TRUE(problems.empty()) << run.out;
        }
    }
}

TEST_F(ArchiveTable, TestReportsEachProblemAndWritesNothing) {
    for (const ArchiveCase& archiveCase : cases()) {
        SCOPED_TRACE(archiveCase.label);
        prepare(archiveCase);
        const RunResult run = kdat({"test", "test.dat"}, archiveCase.label);
        switch (archiveCase.kind) {
            case Kind::badArchive:
                EXPECT_EQ(run.status, 2) << describe(run);
                EXPECT_EQ(run.out, "");
                EXPECT_EQ(run.err, archiveLine(archiveCase));
                break;
            case Kind::sound:
                EXPECT_EQ(run.status, 0) << describe(run);
                EXPECT_EQ(run.out, "test.dat: 3 entries, 0 problems\n");
                EXPECT_EQ(run.err, "");
                break;
            default:
                EXPECT_EQ(run.status, 1) << describe(run);
                EXPECT_EQ(run.out, "test.dat: 3 entries, 1 problem\n");
                EXPECT_EQ(run.err, entryLine(archiveCase));
        }
        // test must write nothing, not even for the sound row.
        EXPECT_EQ(treeOf(archiveCase), (std::map<std::string, std::string>{}));
    }
}

TEST_F(ArchiveTable, Extract) {
    for (const ArchiveCase& archiveCase : cases()) {
        SCOPED_TRACE(archiveCase.label);
        prepare(archiveCase);
        const RunResult run = kdat({"extract", "-C", "out", "test.dat"}, archiveCase.label);
        std::map<std::string, std::string> files = treeOf(archiveCase);
        if (archiveCase.kind == Kind::badArchive) {
            EXPECT_EQ(run.status, 2) << describe(run);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, archiveLine(archiveCase));
            // An archive fault may leave an empty out/ folder behind. It is dropped before the
            // comparison, so only a folder with contents fails the check.
            if (files.contains("out") && fs::is_empty(pathOf(archiveCase.label + "/out"))) files.erase("out");
            EXPECT_EQ(files, (std::map<std::string, std::string>{}));
            continue;
        }
        // A short stream is written as inflated and still counts as written, yet the run ends with
        // status 1 and an error line. For inflates-to-fewer the summary reads "3 written, 0
        // skipped, 0 failed".
        const bool written = archiveCase.kind == Kind::sound || archiveCase.kind == Kind::shortData;
        const bool failed = archiveCase.kind == Kind::badName || archiveCase.kind == Kind::badData;
        EXPECT_EQ(run.status, archiveCase.kind == Kind::sound ? 0 : 1) << describe(run);
        EXPECT_EQ(run.err, archiveCase.kind == Kind::sound ? "" : entryLine(archiveCase));
        EXPECT_EQ(run.out, "x good.txt\n" + (written ? "x " + archiveCase.shown + "\n" : "") + "x after.txt\n" +
                               "test.dat: " + (written ? "3" : "2") + " written, 0 skipped, " + (failed ? "1" : "0") +
                               " failed\n");
        std::map<std::string, std::string> expected = {
            {"out", kFolder}, {"out/good.txt", "good"}, {"out/after.txt", "after text"}};
        // What #2 adds is merged with out/, good.txt and after.txt, which every non-archive case
        // must produce.
        expected.insert(archiveCase.written.begin(), archiveCase.written.end());
        EXPECT_EQ(files, expected);
    }
    // leading-slash must not have written at the host's root.
    EXPECT_FALSE(fs::exists("/abs"));
}

TEST_F(ArchiveTable, CatByNumber) {
    for (const ArchiveCase& archiveCase : cases()) {
        SCOPED_TRACE(archiveCase.label);
        prepare(archiveCase);
        // "#2" picks the entry by number, so even the empty and unsafe names can be reached.
        const RunResult run = kdat({"cat", "test.dat", "#2"}, archiveCase.label);
        switch (archiveCase.kind) {
            case Kind::badArchive:
                EXPECT_EQ(run.status, 2) << describe(run);
                EXPECT_EQ(run.out, "");
                EXPECT_EQ(run.err, archiveLine(archiveCase));
                break;
            case Kind::sound:
            case Kind::badName:  // nothing is made under the name: its bytes are as good as any
                EXPECT_EQ(run.status, 0) << describe(run);
                EXPECT_EQ(run.out, archiveCase.subject->content);
                EXPECT_EQ(run.err, "");
                break;
            // badData and shortData fail with their entry line. What reached standard output
            // before the failure is not checked.
            default:
                EXPECT_EQ(run.status, 1) << describe(run);
                EXPECT_EQ(run.err, entryLine(archiveCase));
        }
        // cat writes to standard output only, so the case folder must still hold nothing but
        // test.dat.
        EXPECT_EQ(treeOf(archiveCase), (std::map<std::string, std::string>{}));
    }
}

}  // namespace
}  // namespace kdat_e2e
