// kdat.exe, the Windows build of kdat, run under wine as a batch file would
// run it: no console, standard output and error through pipes. The runtime
// writes text streams with "\r\n" line ends, so every line read back has
// one; what cat writes, and every extracted file, must keep its bytes.
//
// wine's drive Z: is the host's root folder, and a run starts in the host
// folder it was started in.
#include <nlohmann/json.hpp>

#include <cstdlib>

#include "tests/e2e/kdat/windows_kdat_fixture.h"

namespace kdat_e2e {
namespace {

// A stored entry with binary bytes and line ends of both kinds, a
// compressed one two folders down, and one beside it.
std::vector<Entry> nestedEntries() {
    return {Entry("readme.txt", std::string("line\r\nnext\n\0\x1a\xff end", 17)),
            Entry("models\\props\\crate.bin", std::string(3000, 'c'), true), Entry("models\\hero.mdl", "hero")};
}

std::map<std::string, std::string> nestedTree() {
    return {{"readme.txt", std::string("line\r\nnext\n\0\x1a\xff end", 17)},
            {"models", kFolder},
            {"models/props", kFolder},
            {"models/props/crate.bin", std::string(3000, 'c')},
            {"models/hero.mdl", "hero"}};
}

TEST_F(WindowsKdat, ListsTheTableAndTheJson) {
    Entry compressed("data\\x y.bin", std::string(4567, 'z'), true);
    compressed.payload = std::string(1234, 'p');
    writeArchive({Entry("readme.txt", "twelve bytes"), compressed});

    const RunResult table = windowsRun({"list", "test.dat"});
    EXPECT_EQ(table.status, 0) << describe(table);
    EXPECT_EQ(table.err, "");
    EXPECT_EQ(table.out,
              "   #  Kind    Size  Packed  Offset      Name\r\n"
              "   1  stored    12       -  0x00000010  readme.txt\r\n"
              "   2  zlib    4567    1234  0x0000001c  data\\x y.bin\r\n"
              "2 entries, 4579 bytes, 1246 bytes in the archive\r\n");

    const RunResult json = windowsRun({"list", "--json", windowsPath("test.dat")});
    EXPECT_EQ(json.status, 0) << describe(json);
    EXPECT_EQ(json.err, "");
    ASSERT_TRUE(json.out.ends_with("}\r\n")) << json.out;
    const nlohmann::json listed = nlohmann::json::parse(json.out);
    EXPECT_EQ(listed["archive"], windowsPath("test.dat"));
    EXPECT_EQ(listed["directoryOffset"], 16 + 12 + 1234);
    ASSERT_EQ(listed["entries"].size(), 2u);
    EXPECT_EQ(listed["entries"][1], nlohmann::json::parse(R"({"number":2,"name":"data\\x y.bin","kind":"zlib",)"
                                                          R"("size":4567,"packedSize":1234,"offset":28})"));
}

TEST_F(WindowsKdat, TestExitsWithOneOnlyForACorruptArchive) {
    std::vector<Entry> corrupt = nestedEntries();
    corrupt[1].payload = "not a zlib stream at all";
    const struct {
        std::string name;
        std::vector<Entry> entries;
        int status;
        std::string out, err;
    } cases[] = {
        {"sound", nestedEntries(), 0, "test.dat: 3 entries, 0 problems\r\n", ""},
        {"corrupt", corrupt, 1, "test.dat: 3 entries, 1 problem\r\n",
         "kdat: test.dat: #2 models\\props\\crate.bin: compressed data is corrupt\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeArchive(c.entries);
        const RunResult run = windowsRun({"test", "test.dat"});
        EXPECT_EQ(run.status, c.status) << describe(run);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(tree(), (std::map<std::string, std::string>{})) << "test writes nothing";
}

// The tree comes out the same whether the destination is a relative or a
// full Windows path, made with its parents, or the current folder when there
// is no -C, however the archive's path is written; nothing goes beside an
// archive in another folder.
TEST_F(WindowsKdat, ExtractWritesTheTreeBeneathTheDestination) {
    const struct {
        std::string name;
        std::vector<std::string> arguments;
        std::string archive;  // where the archive lies
        std::string top;      // where the tree goes, both relative to the scratch folder
    } cases[] = {
        {"relative -C", {"extract", "-C", "out", "test.dat"}, "test.dat", "out"},
        {"full -C with missing parents", {"extract", "-C", windowsPath("made\\deeper"), "test.dat"}, "test.dat",
         "made/deeper"},
        {"the current folder for an archive in a folder", {"extract", "sub\\test.dat"}, "sub/test.dat", ""},
        {"the current folder for an archive given with forward slashes", {"extract", "sub/test.dat"}, "sub/test.dat",
         ""},
        {"the current folder for an archive's full path", {"extract", windowsPath("sub\\test.dat")}, "sub/test.dat",
         ""},
        {"the current folder for an archive in the current folder of drive Z", {"extract", "Z:test.dat"}, "test.dat",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        writeArchive(nestedEntries(), {}, c.archive);
        const RunResult run = windowsRun(c.arguments);
        EXPECT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(run.err, "");
        const std::string archiveArgument = c.arguments.back();
        EXPECT_EQ(run.out, "x readme.txt\r\nx models\\props\\crate.bin\r\nx models\\hero.mdl\r\n" + archiveArgument +
                               ": 3 written, 0 skipped, 0 failed\r\n");
        EXPECT_EQ(tree({"test.dat", "sub", "sub/test.dat"}, c.top), nestedTree());
    }
}

// A drive letter of wine's configuration that leads to `folder` while it lives.
class DriveLetter {
public:
    DriveLetter(char letter, const fs::path& folder) : link_(dosDevices() / (std::string(1, letter) + ":")) {
        fs::remove(link_);
        fs::create_directory_symlink(folder, link_);
    }
    ~DriveLetter() { fs::remove(link_); }
    DriveLetter(const DriveLetter&) = delete;
    DriveLetter& operator=(const DriveLetter&) = delete;

private:
    static fs::path dosDevices() {
        const char* prefix = std::getenv("WINEPREFIX");
        const fs::path home = std::getenv("HOME") ? std::getenv("HOME") : "/root";
        return (prefix ? fs::path(prefix) : home / ".wine") / "dosdevices";
    }

    fs::path link_;
};

// A drive's root is a folder that exists but can never be made; an archive
// in one extracts into the current folder, here that root too.
TEST_F(WindowsKdat, AnArchiveOrDestinationInTheRootOfADrive) {
    const DriveLetter drive('m', folder_);
    writeArchive(nestedEntries());
    const std::vector<std::string> commands[] = {{"extract", "-q", "M:\\test.dat"},
                                                 {"extract", "-q", "-C", "M:\\", "test.dat"}};
    for (const auto& arguments : commands) {
        SCOPED_TRACE(arguments[2]);
        fs::remove_all(folder_ / "readme.txt");
        fs::remove_all(folder_ / "models");
        const RunResult run = windowsRun(arguments);
        EXPECT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(tree(), nestedTree());
    }
}

// Names that Windows itself refuses or that lead to the archive: each entry
// fails alone, leaves nothing behind (no temporary file either), and the
// others are still written.
TEST_F(WindowsKdat, EntriesWindowsCannotTakeFailAloneAndLeaveNothing) {
    const std::string archive = fixture::buildArchive(
        {Entry("first.txt", "one"), Entry("TEST.DAT", "overwritten"), Entry("sub\\CON", "to the console"),
         Entry("bad\x01name", "control byte"), Entry("last.txt", "two")});
    writeBytes(archive, "test.dat");
    const RunResult run = windowsRun({"extract", "-q", "test.dat"});
    EXPECT_EQ(run.status, 1) << describe(run);
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> errors = linesOf(unixLines(run.err));
    ASSERT_EQ(errors.size(), 3u) << run.err;
    EXPECT_EQ(errors[0], "kdat: test.dat: #2 TEST.DAT: would replace the archive itself");
    EXPECT_TRUE(errors[1].starts_with("kdat: test.dat: #3 sub\\CON: ")) << errors[1];
    EXPECT_TRUE(errors[2].starts_with("kdat: test.dat: #4 bad?name: cannot write bad?name: ")) << errors[2];
    EXPECT_EQ(fixture::readFile(pathOf("test.dat")), archive);
    const std::map<std::string, std::string> expected = {
        {"first.txt", "one"}, {"last.txt", "two"}, {"sub", kFolder}};
    EXPECT_EQ(tree(), expected);
}

// An existing file is replaced by the whole entry, or left alone with -k.
TEST_F(WindowsKdat, ExtractReplacesAnExistingFileUnlessKept) {
    writeArchive(nestedEntries());
    fs::create_directories(folder_ / "models");
    fixture::writeFile(pathOf("models/hero.mdl"), "an older and much longer hero");
    const RunResult kept = windowsRun({"extract", "-k", "-q", "test.dat"});
    EXPECT_EQ(kept.status, 0) << describe(kept);
    EXPECT_EQ(fixture::readFile(pathOf("models/hero.mdl")), "an older and much longer hero");
    const RunResult replaced = windowsRun({"extract", "test.dat"});
    EXPECT_EQ(replaced.status, 0) << describe(replaced);
    EXPECT_TRUE(replaced.out.ends_with("test.dat: 3 written, 0 skipped, 0 failed\r\n")) << replaced.out;
    EXPECT_EQ(tree(), nestedTree());
}

// Standard output is binary for cat: "\n" stays "\n", "\r\n" stays "\r\n",
// and ^Z ends nothing.
TEST_F(WindowsKdat, CatWritesTheEntrysBytesUnchanged) {
    const std::string bytes("a\nb\r\nc\x1a\0d\xff\r\n\n", 13);
    writeArchive({Entry("stored\\one.bin", bytes), Entry("packed\\two.bin", bytes + bytes, true)});
    const struct {
        std::string entry, expected;
    } cases[] = {{"stored/ONE.bin", bytes}, {"#2", bytes + bytes}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const RunResult run = windowsRun({"cat", "test.dat", c.entry});
        EXPECT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, c.expected);
    }
}

// The code page names a script may use for the archive maker's code page,
// and the characters they give; the extracted file bears the same name.
TEST_F(WindowsKdat, NameEncodingConvertsNamesToUtf8) {
    writeArchive({Entry("caf\xe9.txt", "coffee"), Entry("\x83\x65.txt", "katakana te")});
    const RunResult raw = windowsRun({"list", "--json", "test.dat"});
    EXPECT_EQ(raw.status, 0) << describe(raw);
    const nlohmann::json rawListed = nlohmann::json::parse(raw.out);
    EXPECT_EQ(rawListed["entries"][0]["name"], "caf\xc3\xa9.txt");  // read in the ANSI code page
    EXPECT_EQ(rawListed["entries"][0]["nameBytes"], "636166e92e747874");

    const struct {
        std::string encoding, first, second;
    } cases[] = {
        {"CP1252", "caf\xc3\xa9.txt", "\xc6\x92" "e.txt"},
        {"windows-1252", "caf\xc3\xa9.txt", "\xc6\x92" "e.txt"},
        {"latin1", "caf\xc3\xa9.txt", "\xc2\x83" "e.txt"},
        {"ISO_8859-1", "caf\xc3\xa9.txt", "\xc2\x83" "e.txt"},
        {"koi8-r", "caf\xd0\x98.txt", "\xe2\x94\x90" "e.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        const RunResult run = windowsRun({"list", "--json", "--name-encoding", c.encoding, "test.dat"});
        EXPECT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(run.err, "");
        const nlohmann::json listed = nlohmann::json::parse(run.out);
        EXPECT_EQ(listed["entries"][0]["name"], c.first);
        EXPECT_EQ(listed["entries"][1]["name"], c.second);
        EXPECT_FALSE(listed["entries"][0].contains("nameBytes"));
    }

    const RunResult extracted = windowsRun({"extract", "-q", "--name-encoding", "CP1252", "-C", "out", "test.dat"});
    EXPECT_EQ(extracted.status, 0) << describe(extracted);
    const std::map<std::string, std::string> expected = {{"caf\xc3\xa9.txt", "coffee"},
                                                         {"\xc6\x92" "e.txt", "katakana te"}};
    EXPECT_EQ(tree({}, "out"), expected);
}

// A multi-byte code page: a lead byte with its trail byte is one character,
// and a lead byte with none is a name that does not convert.
TEST_F(WindowsKdat, NameEncodingTellsNamesThatDoNotConvert) {
    writeArchive({Entry("\x83\x65.txt", "te"), Entry("half\x83", "lead byte alone")});
    const RunResult listed = windowsRun({"list", "--json", "--name-encoding", "Shift_JIS", "test.dat"});
    EXPECT_EQ(listed.status, 1) << describe(listed);
    EXPECT_EQ(nlohmann::json::parse(listed.out)["entries"][0]["name"], "\xe3\x83\x86.txt");
    EXPECT_EQ(unixLines(listed.err), "kdat: test.dat: #2 half\x83: name does not convert from Shift_JIS\n");

    const RunResult unknown = windowsRun({"list", "--name-encoding", "NO-SUCH-9", "test.dat"});
    EXPECT_EQ(unknown.status, 2) << describe(unknown);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "kdat: unknown name encoding NO-SUCH-9\r\n");
}

// Windows has no FUSE: mount says so, whatever its operands, and mounts
// nothing; nor is there a mount for -u to take down.
TEST_F(WindowsKdat, MountIsNotAvailable) {
    writeArchive(nestedEntries());
    fs::create_directories(pathOf("mnt"));
    for (const std::vector<std::string>& operands :
         {std::vector<std::string>{"test.dat", "mnt"}, {"-f", "missing.dat", "nowhere"}, {"-u", "mnt"}}) {
        std::vector<std::string> arguments = {"mount"};
        arguments.insert(arguments.end(), operands.begin(), operands.end());
        const RunResult run = windowsRun(arguments);
        EXPECT_EQ(run.status, 2) << describe(run);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "kdat: mounting is not available on Windows\r\n");
    }
    EXPECT_TRUE(fs::is_empty(pathOf("mnt")));
}

class WindowsCreate : public WindowsKdat {
protected:
    // Archives and temporary files anywhere in the scratch folder.
    std::vector<std::string> archivesLeft() const {
        std::vector<std::string> found;
        for (const auto& item : fs::recursive_directory_iterator(folder_)) {
            const std::string name = item.path().filename().string();
            if (name.ends_with(".dat") || name.ends_with(".DAT") || name.ends_with(".part"))
                found.push_back(item.path().lexically_relative(folder_).string());
        }
        return found;
    }
};

// The host's names are UTF-8; Windows reads them as UTF-16, and the archive
// gets them in the ANSI code page, or in the code page asked for. kdat.exe
// extract turns them back into the same host names.
TEST_F(WindowsCreate, TreesComeBackByteForByteWithTheirNamesInTheCodePage) {
    const struct {
        const char* label;
        Files files;
        std::vector<std::string> nameEncoding;
        std::vector<std::string> names;  // the archive's, in its order
    } cases[] = {
        {"ANSI",
         {{"caf\xc3\xa9.txt", std::string("line\r\nnext\n\0\x1a\xff end", 17)},
          {"models/props/crate.bin", std::string(3000, 'c')},
          {"models/hero.mdl", "hero"}},
         {},
         {"caf\xe9.txt", "models\\hero.mdl", "models\\props\\crate.bin"}},
        {"CP932",
         {{"\xe6\x97\xa5\xe6\x9c\xac/\xe3\x83\x86.txt", "te"}, {"readme.txt", "ascii"}},
         {"--name-encoding", "CP932"},
         {"readme.txt", "\x93\xfa\x96\x7b\\\x83\x65.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string top = std::string("src-") + c.label;
        writeTree(top, c.files);
        std::vector<std::string> create = {"create"};
        create.insert(create.end(), c.nameEncoding.begin(), c.nameEncoding.end());
        create.insert(create.end(), {top + ".dat", top});
        const RunResult created = windowsRun(create);
        ASSERT_EQ(created.status, 0) << describe(created);
        EXPECT_EQ(created.err, "");
        EXPECT_TRUE(created.out.starts_with(top + ".dat: " + std::to_string(c.files.size()) + " entries, "))
            << created.out;
        EXPECT_EQ(entryNamesOf(fixture::readFile(pathOf(top + ".dat"))), c.names);

        std::vector<std::string> extract = {"extract", "-q", "-C", top + "-back"};
        extract.insert(extract.end(), c.nameEncoding.begin(), c.nameEncoding.end());
        extract.push_back(top + ".dat");
        const RunResult extracted = windowsRun(extract);
        ASSERT_EQ(extracted.status, 0) << describe(extracted);
        EXPECT_EQ(filesBelow(top + "-back"), c.files);
    }
}

// The same tree gives the same archive, byte for byte, on either host.
TEST_F(WindowsCreate, TheSameBytesAsOnThisHost) {
    std::string map;
    for (int row = 0; row < 2000; ++row) map += "row " + std::to_string(row) + ": ##..~~..##\n";
    std::string noise;
    for (std::uint32_t state = 7; noise.size() < 30000;) {
        state = state * 1103515245u + 12345u;
        noise += static_cast<char>(state >> 24);
    }
    writeTree("src", {{"maps/level1.map", map}, {"sounds/door.wav", noise}, {"Readme.txt", "read me"}, {"empty", ""}});
    const RunResult windows = windowsRun({"create", "-q", "windows.dat", "src"});
    ASSERT_EQ(windows.status, 0) << describe(windows);
    const RunResult here = kdat({"create", "-q", "here.dat", "src"});
    ASSERT_EQ(here.status, 0) << describe(here);
    EXPECT_EQ(fixture::readFile(pathOf("windows.dat")), fixture::readFile(pathOf("here.dat")));
}

// Names that Windows, given them in a path as they stand, would take for a
// device (CON, nul.txt) or trim (a last dot) are packed as the files they
// are. And the archive, being made in the folder that is packed, is left out
// under whatever case its name is given in, as Windows names are.
TEST_F(WindowsCreate, NamesWindowsWouldMisreadArePackedAsTheFilesTheyAre) {
    const Files files = {{"CON", "not the console"}, {"nul.txt", "not the null device"},
                         {"sub/trailing.", "the dot is the name's"}};
    writeTree("pack", files);
    const RunResult first = windowsRun({"create", "out.dat", "."}, "pack");
    ASSERT_EQ(first.status, 0) << describe(first);
    // Packed all the same, but a plain Windows program could not extract them.
    EXPECT_EQ(first.err,
              "kdat: warning: CON: Windows cannot create this name ('CON' names a device)\r\n"
              "kdat: warning: nul.txt: Windows cannot create this name ('nul' names a device)\r\n"
              "kdat: warning: sub\\trailing.: Windows cannot create this name (ends in a dot)\r\n");
    EXPECT_EQ(entryNamesOf(fixture::readFile(pathOf("pack/out.dat"))),
              (std::vector<std::string>{"CON", "nul.txt", "sub\\trailing."}));

    const RunResult again = windowsRun({"create", "-f", "OUT.DAT", "."}, "pack");
    ASSERT_EQ(again.status, 0) << describe(again);
    EXPECT_TRUE(again.out.starts_with("OUT.DAT: 3 entries, ")) << again.out;
    const std::vector<std::string> archives = archivesLeft();
    ASSERT_EQ(archives.size(), 1u) << "one archive, replaced, and no temporary file";
    const RunResult extracted = kdat({"extract", "-q", "-C", "back", archives.front()});
    ASSERT_EQ(extracted.status, 0) << describe(extracted);
    EXPECT_EQ(filesBelow("back"), files);
}

// What the Windows walk refuses: a link to a folder, never followed, and a
// name the ANSI code page cannot spell, shown with '?' and never with a
// look-alike letter that would name another file. Nothing is left behind.
TEST_F(WindowsCreate, LinksAndNamesWithoutAnAnsiSpellingAreRefused) {
    writeTree("src", {{"a.txt", "a"}, {"\xc4\x81.txt", "a with a macron"}});
    writeTree("elsewhere", {{"inside.txt", "never packed"}});
    fs::create_directory_symlink(folder_ / "elsewhere", folder_ / "src" / "folder link");
    const RunResult run = windowsRun({"create", "out.dat", "src"});
    EXPECT_EQ(run.status, 2) << describe(run);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "kdat: src\\?.txt: name has no spelling in the ANSI code page\r\n"
              "kdat: src\\folder link: a symbolic link; only files and folders can be packed\r\n");
    EXPECT_EQ(archivesLeft(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kdat_e2e
