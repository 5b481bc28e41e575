// kdat create as a script runs it: trees packed and extracted again byte for
// byte, the archive's exact layout, the same bytes from the same tree, and
// every refusal with nothing left behind.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/e2e/kdat/kdat_fixture.h"
#include "tests/support/fault_mounts.h"
#include "tests/support/noise.h"

namespace kdat_e2e {
namespace {

// The length is given explicitly so that the bytes after the embedded NUL are kept; a plain
// literal would end at "next\n".
const std::string kBinaryBytes = std::string("line\r\nnext\n\0\x1a\xff\x80 end", 20);

// Text that deflates well and grows with rows; levelMap(1) is "row 0: ##..##..~~..##\n", 22 bytes.
std::string levelMap(int rows) {
    std::string text;
    for (int row = 0; row < rows; ++row) text += "row " + std::to_string(row) + ": ##..##..~~..##\n";
    return text;
}

class KdatCreate : public KdatTest {
protected:
    // Reads the whole archive named relative to the scratch folder, so a test can compare it byte
    // for byte.
    std::string archiveBytes(const std::string& relative = "out.dat") const {
        return fixture::readFile(pathOf(relative));
    }

    // Anything a refused or failed run could have left in the scratch folder.
    std::vector<std::string> leftovers() const {
        // Looks at every depth for anything named out.dat or ending in .part. A refused or failed
        // run must leave neither the archive nor a partly written temporary file.
        std::vector<std::string> found;
        for (const auto& item : fs::recursive_directory_iterator(folder_)) {
            const std::string name = item.path().filename().string();
            if (name == "out.dat" || name.ends_with(".part")) found.push_back(item.path().string());
        }
        return found;
    }
};

struct RoundTrip {
    const char* label;
    Files files;
    std::vector<std::string> nameEncoding;  // "--name-encoding", ENC for both commands, or nothing
    std::string nameBytes;                  // bytes one entry's name must hold in the archive, if any
};

// Each tree is packed, extracted with the same name options and compared file by file with what
// was written. Where nameBytes is set, those bytes followed by a NUL must appear in the archive,
// which shows how the name was stored.
TEST_F(KdatCreate, TreesComeBackByteForByteThroughExtract) {
    // 60 + 1 + 66 = 127 bytes, the longest name an entry holds; the refusals below reject 128.
    const std::string name127 = std::string(60, 'x') + "/" + std::string(66, 'y');
    const std::vector<RoundTrip> cases = {
        {"mixed", {{"readme.txt", kBinaryBytes}, {"empty.txt", ""}, {"data/maps/level1.map", levelMap(400)},
                   {"sounds/noise.wav", fixture::noise(100000, 7)}, {"data/empty.z", ""}}, {}, {}},
        {"deep and long", {{"a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z/file.txt", "deep"},
                           {name127, "a name of 127 bytes"}}, {}, {}},
        // Past the writer's 1 MiB reads, both deflated and stored.
        {"large", {{"levels.txt", levelMap(120000)}, {"music.ogg", fixture::noise(2621440 + 3, 9)}}, {}, {}},
        {"names as their bytes", {{"caf\xc3\xa9/na\xc3\xafve.txt", "utf-8"}, {"\xe6\x97\xa5\xe6\x9c\xac.txt", "x"},
                                  {"latin\xe9.txt", "not utf-8"}}, {}, "latin\xe9.txt"},
        {"CP1252", {{"caf\xc3\xa9/na\xc3\xafve.txt", "cafe"}, {"\xc3\x86sir.txt", "ae"}},
         {"--name-encoding", "CP1252"}, "caf\xe9\\na\xefve.txt"},
        {"CP932", {{"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e/\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9\xe3\x83\x88.txt", "jp"}},
         {"--name-encoding", "CP932"}, "\x93\xfa\x96\x7b\x8c\xea\\\x83\x65\x83\x4c\x83\x58\x83\x67.txt"},
    };
    for (const RoundTrip& round : cases) {
        SCOPED_TRACE(round.label);
        // Each case keeps its own tree, archive and extraction folder, src-<label>,
        // src-<label>.dat and src-<label>-back, so nothing is cleared between cases.
        const std::string top = std::string("src-") + round.label;
        writeTree(top, round.files);
        std::vector<std::string> create = {"create"};
        create.insert(create.end(), round.nameEncoding.begin(), round.nameEncoding.end());
        const std::string archive = top + ".dat";
        create.insert(create.end(), {archive, top});
        const RunResult created = kdat(create);
        ASSERT_EQ(created.status, 0) << describe(created);
        std::vector<std::string> extract = {"extract", "-q", "-C", top + "-back"};
        extract.insert(extract.end(), round.nameEncoding.begin(), round.nameEncoding.end());
        extract.push_back(archive);
        const RunResult extracted = kdat(extract);
        ASSERT_EQ(extracted.status, 0) << describe(extracted);
        // The empty files and the bytes past the NUL must come back too.
        EXPECT_EQ(filesBelow(top + "-back"), round.files);
        if (!round.nameBytes.empty()) {
            EXPECT_NE(archiveBytes(archive).find(round.nameBytes + '\0'), std::string::npos);
        }
    }
}

TEST_F(KdatCreate, HeaderThenPayloadsInBytewiseNameOrderThenTheDirectory) {
    const Files files = {{"_x", "underscore"}, {"a-b.txt", levelMap(50)}, {"a/b.txt", kBinaryBytes},
                         {"Zed.txt", levelMap(80)}, {"noise.bin", fixture::noise(3000, 1)}};
    writeTree("src", files);
    const RunResult run = kdat({"create", "out.dat", "src"});
    ASSERT_EQ(run.status, 0) << describe(run);
    const std::string archive = archiveBytes();
    // The middle number is the sum of the files' own sizes: "underscore" is the 10, and the rest
    // are the four contents. The last is the archive's size on disk.
    EXPECT_EQ(run.out, "out.dat: 5 entries, " +
                           std::to_string(10 + levelMap(50).size() + kBinaryBytes.size() + levelMap(80).size() + 3000) +
                           " bytes packed into " + std::to_string(archive.size()) + "\n");
    // As the checks below read it: at 4 is where the directory begins, at 8 its size (144 bytes a
    // record), and at 12 a field kept at zero. The first payload starts at 16.
    ASSERT_EQ(archive.substr(0, 4), "KDAT");
    EXPECT_EQ(numberAt(archive, 12), 0u) << "the header's spare field";
    EXPECT_EQ(numberAt(archive, 8), 5u * 144);
    EXPECT_EQ(numberAt(archive, 4) + numberAt(archive, 8), archive.size()) << "the directory comes last";

    // Bytewise order of the stored names: 'Z' (0x5A) < '_' (0x5F) < 'a', and "a-" (0x2D) < "a\\"
    // (0x5C). a/b.txt is stored as a\b.txt and sorts with the backslash, and upper case is not
    // folded.
    const std::vector<std::pair<std::string, std::string>> order = {
        {"Zed.txt", files.at("Zed.txt")}, {"_x", files.at("_x")}, {"a-b.txt", files.at("a-b.txt")},
        {"a\\b.txt", files.at("a/b.txt")}, {"noise.bin", files.at("noise.bin")}};
    const std::vector<Record> records = recordsOf(archive);
    ASSERT_EQ(records.size(), order.size());
    std::uint32_t next = 16;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& [name, content] = order[i];
        const Record& record = records[i];
        SCOPED_TRACE(name);
        // The name field is 128 bytes, padded with NULs after the name.
        EXPECT_EQ(record.nameField, name + std::string(128 - name.size(), '\0'));
        EXPECT_EQ(record.offset, next) << "payloads follow one another in entry order";
        EXPECT_EQ(record.size, content.size());
        EXPECT_EQ(record.spare, 0u);
        // Deflated exactly as zlib's compress does at level 6, unless that saves nothing.
        const std::string deflated = fixture::compressZlib(content);
        // A packedSize of 0 marks a stored entry, whose payload takes size bytes; otherwise the
        // payload takes packedSize bytes.
        const bool compressed = deflated.size() < content.size();
        EXPECT_EQ(record.packedSize, compressed ? deflated.size() : 0u);
        const std::string payload = archive.substr(record.offset, compressed ? deflated.size() : content.size());
        EXPECT_EQ(payload, compressed ? deflated : content);
        next = record.offset + static_cast<std::uint32_t>(payload.size());
    }
    // The last payload ends exactly where the directory begins: nothing lies between them.
    EXPECT_EQ(next, numberAt(archive, 4));
}

TEST_F(KdatCreate, LevelAndStoreGlobsDecideWhatIsDeflated) {
    writeTree("src", {{"maps/one.map", levelMap(100)}, {"maps/deep/two.map", levelMap(90)},
                      {"readme.txt", levelMap(70)}, {"noise.bin", fixture::noise(5000, 3)}, {"tiny", "ab"}});
    // Returns the names of the stored entries in directory order, each cut at its first NUL by
    // c_str. -f lets each call replace the out.dat of the one before.
    const auto storedNames = [this](const std::vector<std::string>& options) {
        std::vector<std::string> arguments = {"create", "-f"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {"out.dat", "src"});
        const RunResult run = kdat(arguments);
        EXPECT_EQ(run.status, 0) << describe(run);
        std::vector<std::string> stored;
        for (const Record& record : recordsOf(archiveBytes()))
            if (record.packedSize == 0) stored.push_back(record.nameField.c_str());
        return stored;
    };
    // By default only what deflate cannot shrink is stored: noise.bin and the two-byte tiny.
    EXPECT_EQ(storedNames({}), (std::vector<std::string>{"noise.bin", "tiny"}));
    EXPECT_EQ(storedNames({"-0"}),
              (std::vector<std::string>{"maps\\deep\\two.map", "maps\\one.map", "noise.bin", "readme.txt", "tiny"}));
    EXPECT_EQ(storedNames({"--store", "maps/**/*.map", "--store", "*.txt"}),
              (std::vector<std::string>{"maps\\deep\\two.map", "maps\\one.map", "noise.bin", "readme.txt", "tiny"}));
    // A single * does not cross a separator, so two.map, one folder deeper, is deflated at level 1
    // while one.map is stored.
    EXPECT_EQ(storedNames({"-1", "--store", "maps/*.map"}),
              (std::vector<std::string>{"maps\\one.map", "noise.bin", "tiny"}));
}

TEST_F(KdatCreate, TheSameTreeMadeInAnotherOrderGivesTheSameBytes) {
    const Files files = {{"b/2.txt", levelMap(30)}, {"a/1.txt", "one"}, {"c.bin", fixture::noise(999, 2)},
                         {"b/a/3.txt", "three"}, {"B2.txt", ""}};
    writeTree("first", files);
    // The second tree gets the same files written in reverse, so the folders and files are made in
    // another order.
    for (auto file = files.rbegin(); file != files.rend(); ++file) writeBytes(file->second, "second/" + file->first);
    ASSERT_EQ(kdat({"create", "one.dat", "first"}).status, 0);
    ASSERT_EQ(kdat({"create", "two.dat", "second"}).status, 0);
    EXPECT_EQ(archiveBytes("one.dat"), archiveBytes("two.dat"));
    // Packing the same tree again over the archive gives the same bytes once more.
    ASSERT_EQ(kdat({"create", "-f", "one.dat", "first"}).status, 0);
    EXPECT_EQ(archiveBytes("one.dat"), archiveBytes("two.dat"));
}

TEST_F(KdatCreate, FilesAndFoldersGivenTogetherAndTheWarningForAnEmptyFolder) {
    writeTree("src", {{"maps/a.map", "a"}});
    fs::create_directories(pathOf("src/empty/inner"));
    writeBytes("loose", "loose.txt");
    const RunResult run = kdat({"create", "out.dat", "src", "loose.txt"});
    ASSERT_EQ(run.status, 0) << describe(run);
    // Only the innermost empty folder is told; src/empty holds a folder and is not warned about.
    EXPECT_EQ(run.err, "kdat: warning: src/empty/inner: empty folder, not stored: archives hold files only\n");
    // 2 entries: maps\a.map and loose.txt, which is stored under its bare name; 6 bytes are "a"
    // plus "loose".
    EXPECT_EQ(run.out, "out.dat: 2 entries, 6 bytes packed into " + std::to_string(archiveBytes().size()) + "\n");
    const RunResult one = kdat({"create", "-q", "one.dat", "loose.txt"});
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out, "");
    // 16 header bytes + the 5 bytes "loose" stored as they are + one 144-byte record = 165; an -f
    // after the paths is still taken as an option.
    EXPECT_EQ(kdat({"create", "one.dat", "loose.txt", "-f"}).out,
              "one.dat: 1 entry, 5 bytes packed into " + std::to_string(16 + 5 + 144) + "\n");
    EXPECT_EQ(kdat({"list", "out.dat"}).out.find("loose.txt") != std::string::npos, true);
}

TEST_F(KdatCreate, AnArchiveInsideThePackedFolderIsLeftOut) {
    writeTree("pack", {{"a.txt", "a"}, {"sub/b.txt", "b"}});
    for (const char* force : {"--no-progress", "-f"}) {
        // The run's folder is pack, as the archive path pack/out.dat shows. On the second pass an
        // out.dat from the first already lies in the tree and is left out as well.
        const RunResult run = kdat({"create", force, "out.dat", "."}, "pack");
        ASSERT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(run.out.substr(0, 20), "out.dat: 2 entries, ");
        EXPECT_EQ(entryNamesOf(archiveBytes("pack/out.dat")), (std::vector<std::string>{"a.txt", "sub\\b.txt"}));
    }
}

TEST_F(KdatCreate, AProgressLineWhenAsked) {
    writeTree("src", {{"a.txt", levelMap(10)}});
    const RunResult run = kdat({"create", "--progress", "out.dat", "src"});
    ASSERT_EQ(run.status, 0) << describe(run);
    // --progress writes the line to standard error even though no terminal is attached; only a
    // fragment with the entry count is checked.
    EXPECT_NE(run.err.find("/1 entries, "), std::string::npos) << run.err;
    EXPECT_EQ(kdat({"create", "-f", "out.dat", "src"}).err, "") << "no terminal, no progress line";
}

struct Refusal {
    const char* label;
    Files files;                     // below src/
    std::vector<std::string> paths;  // what to pack, beside the options; src when empty
    std::vector<std::string> options;
    std::string reason;              // part of the error line
};

TEST_F(KdatCreate, RefusalsLeaveNothingBehind) {
    // One byte over the 127 an entry's name can hold.
    const std::string longName(128, 'n');
    const std::vector<Refusal> cases = {
        {"missing", {{"a", "a"}}, {"src", "nowhere"}, {}, "kdat: nowhere: no such file or folder\n"},
        {"backslash", {{"dir\\name.txt", "x"}}, {}, {}, "kdat: src/dir\\name.txt: a name holds a backslash"},
        {"too long", {{longName, "x"}}, {}, {}, "name takes 128 bytes; an entry's name holds at most 127\n"},
        {"unsafe", {{"C:file", "x"}, {"ok", "x"}}, {}, {}, "kdat: src/C:file: unsafe name C:file\n"},
        {"dots", {{"sub/.../x", "x"}}, {}, {}, "unsafe name sub\\...\\x\n"},
        {"not in the encoding", {{"\xe6\x97\xa5.txt", "x"}}, {}, {"--name-encoding", "CP1252"},
         ": name does not convert to CP1252\n"},
        {"not utf-8", {{"caf\xe9.txt", "x"}}, {}, {"--name-encoding", "CP1252"}, ": name does not convert to CP1252\n"},
        // U+30BD takes 0x83 0x5C in CP932: its second byte is a backslash.
        {"backslash once converted", {{"\xe3\x82\xbd.txt", "x"}}, {}, {"--name-encoding", "CP932"},
         "name holds the byte of a backslash once converted to CP932\n"},
        {"same but for case", {{"Readme.TXT", "1"}, {"readme.txt", "2"}}, {}, {},
         "kdat: src/Readme.TXT and src/readme.txt: both would be the entry readme.txt (case aside)\n"},
        {"same but for a case beyond ASCII", {{"\xc3\x89t\xc3\xa9.txt", "1"}, {"\xc3\xa9t\xc3\xa9.txt", "2"}}, {}, {},
         "(case aside)\n"},
        {"the same in CP1252", {{"\xc3\x89t\xc3\xa9.txt", "1"}, {"\xc3\xa9T\xc3\xa9.txt", "2"}}, {},
         {"--name-encoding", "CP1252"}, "both would be the entry \xe9T\xe9.txt (case aside)\n"},
        {"same from two paths", {{"x/a.txt", "1"}, {"y/a.txt", "2"}}, {"src/x", "src/y"}, {},
         "kdat: src/x/a.txt and src/y/a.txt: both would be the entry a.txt"},
        {"file and folder", {{"x/Data", "1"}, {"y/data/inner.txt", "2"}}, {"src/x", "src/y"}, {},
         "kdat: src/x/Data and src/y/data/inner.txt: Data would be both a file and a folder\n"},
        {"unknown encoding", {{"a", "a"}}, {}, {"--name-encoding", "NO-SUCH-CODE"},
         "kdat: unknown name encoding NO-SUCH-CODE\n"},
        {"climbing out of -C", {{"a", "a"}}, {"a", "../secret", "a/../../b"}, {"-C", "src"},
         "kdat: ../secret: lies outside the folder of -C\nkdat: a/../../b: lies outside the folder of -C\n"},
        {"absolute under -C", {{"a", "a"}}, {"/etc/hostname"}, {"-C", "src"},
         "kdat: /etc/hostname: lies outside the folder of -C\n"},
        {"-C missing", {{"a", "a"}}, {"a"}, {"-C", "nowhere"}, "kdat: nowhere: no such folder\n"},
        {"-C a file", {{"a", "a"}}, {"a"}, {"-C", "src/a"}, "kdat: src/a: not a folder\n"},
        {"missing under -C", {{"a", "a"}}, {"b"}, {"-C", "src"}, "kdat: src/b: no such file or folder\n"},
    };
    // src is rebuilt for each case, since a case's files could break the next one.
    for (const Refusal& refusal : cases) {
        SCOPED_TRACE(refusal.label);
        fs::remove_all(pathOf("src"));
        writeTree("src", refusal.files);
        std::vector<std::string> arguments = {"create"};
        arguments.insert(arguments.end(), refusal.options.begin(), refusal.options.end());
        arguments.push_back("out.dat");
        // When a case names no paths, the src tree is packed.
        if (refusal.paths.empty()) arguments.push_back("src");
        arguments.insert(arguments.end(), refusal.paths.begin(), refusal.paths.end());
        const RunResult run = kdat(arguments);
        EXPECT_EQ(run.status, 2) << describe(run);
        // Only part of the error is checked; a single run may tell more than one reason, as the -C
        // cases show with two lines.
        EXPECT_NE(run.err.find(refusal.reason), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        // The run must create nothing: no out.dat and no .part, since all checks happen before
        // writing starts.
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
}

struct KeptFolders {
    const char* label;
    std::vector<std::string> arguments;  // after the archive
    std::vector<std::string> names;
};

// The archive's path is not relative to -C: it is written where it is named.
TEST_F(KdatCreate, UnderCThePathsKeepTheirFolders) {
    writeTree("tree", {{"config/keys.ini", "keys"}, {"textures/walls/brick.tga", "brick"},
                       {"textures/floor.tga", "floor"}, {"readme.txt", levelMap(20)}});
    // Under -C each path keeps its own folders in the entry names: "./config//keys.ini" becomes
    // config\keys.ini, and -C also acts on paths written before it. Without -C a folder's contents
    // are named from inside that folder, as brick.tga and keys.ini show.
    const std::vector<KeptFolders> cases = {
        {"folders", {"-C", "tree", "config", "textures/walls"}, {"config\\keys.ini", "textures\\walls\\brick.tga"}},
        {"a file", {"-C", "tree", "./config//keys.ini", "readme.txt"}, {"config\\keys.ini", "readme.txt"}},
        {"-C after the paths", {"textures", "-C", "tree/"},
         {"textures\\floor.tga", "textures\\walls\\brick.tga"}},
        {"without -C", {"tree/config", "tree/textures/walls"}, {"brick.tga", "keys.ini"}},
    };
    for (const KeptFolders& kept : cases) {
        SCOPED_TRACE(kept.label);
        std::vector<std::string> arguments = {"create", "-f", "out.dat"};
        arguments.insert(arguments.end(), kept.arguments.begin(), kept.arguments.end());
        const RunResult run = kdat(arguments);
        ASSERT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(entryNamesOf(archiveBytes()), kept.names);
    }
    ASSERT_EQ(kdat({"create", "plain.dat", "tree"}).status, 0);
    // ".", "./" and "./." under -C tree must give exactly the archive made by naming tree itself.
    for (const char* dot : {".", "./", "./."}) {
        ASSERT_EQ(kdat({"create", "-f", "dot.dat", "-C", "tree", dot}).status, 0);
        EXPECT_EQ(archiveBytes("dot.dat"), archiveBytes("plain.dat")) << dot;
    }
    EXPECT_FALSE(fs::exists(pathOf("tree/out.dat")));
}

struct LeftOutByGlob {
    const char* label;
    std::vector<std::string> arguments;  // after the archive
    std::vector<std::string> names;
};

TEST_F(KdatCreate, ExcludeGlobsLeaveFilesAndFoldersOut) {
    writeTree("src", {{"a.txt", "a"}, {"a.txt~", "old a"}, {"maps/m.map", "m"}, {"maps/m.map~", "old m"},
                      {".git/HEAD", "ref"}, {"maps/.git/HEAD", "ref"}, {"maps/keep.txt", "k"}});
    // A folder left out is never entered: what it holds would be refused.
    ASSERT_EQ(symlink("HEAD", pathOf("src/.git/link").c_str()), 0);
    // The pipe in maps/.git would be refused, like the link in the top .git, if either folder were
    // entered.
    ASSERT_EQ(mkfifo(pathOf("src/maps/.git/pipe").c_str(), 0600), 0);
    const std::vector<LeftOutByGlob> cases = {
        {"backups at the top", {"-x", "/*~", "-x", "**/.git", "src"},
         {"a.txt", "maps\\keep.txt", "maps\\m.map", "maps\\m.map~"}},
        {"backups anywhere", {"--exclude", "**/*~", "-x", "**/.git", "src"}, {"a.txt", "maps\\keep.txt", "maps\\m.map"}},
        {"case and either separator", {"-x", "**/.GIT", "-x", "MAPS/*.map", "src"},
         {"a.txt", "a.txt~", "maps\\keep.txt", "maps\\m.map~"}},
        {"a folder by its name", {"-x", "maps", "-x", ".git", "src"}, {"a.txt", "a.txt~"}},
        {"a folder by its name, in any folder", {"-x", ".git", "src"},
         {"a.txt", "a.txt~", "maps\\keep.txt", "maps\\m.map", "maps\\m.map~"}},
        {"names with -C's folders", {"-C", "src", "-x", "maps/m*", "-x", "maps/.git", "maps"}, {"maps\\keep.txt"}},
        {"a file given", {"-x", "*~", "-x", "**/.git", "src/a.txt~", "src/maps"}, {"keep.txt", "m.map"}},
    };
    for (const LeftOutByGlob& glob : cases) {
        SCOPED_TRACE(glob.label);
        std::vector<std::string> arguments = {"create", "-f", "out.dat"};
        arguments.insert(arguments.end(), glob.arguments.begin(), glob.arguments.end());
        const RunResult run = kdat(arguments);
        ASSERT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(entryNamesOf(archiveBytes()), glob.names);
    }
    // "/.git" matches only the top .git, so maps/.git is entered and its pipe refused; the link in
    // the top .git is never seen.
    const RunResult entered = kdat({"create", "-f", "out.dat", "-x", "/.git", "src"});
    EXPECT_EQ(entered.status, 2);
    EXPECT_EQ(entered.err, "kdat: src/maps/.git/pipe: not a regular file or folder\n");
}

TEST_F(KdatCreate, AnUnreadableFolderLeftOutIsNoError) {
    // A mode of 0 stops no root process from reading, so the refusal could not happen.
    if (geteuid() == 0) GTEST_SKIP() << "root reads a folder whatever its mode";
    writeTree("src", {{"a.txt", "a"}, {"locked/b.txt", "b"}});
    ASSERT_EQ(chmod(pathOf("src/locked").c_str(), 0), 0);
    const RunResult refused = kdat({"create", "out.dat", "src"});
    // Both runs happen before the mode is restored; the restore comes before any ASSERT, so a
    // failed assertion cannot leave a folder that later cleanup cannot enter.
    const RunResult run = kdat({"create", "-f", "out.dat", "-x", "locked", "src"});
    chmod(pathOf("src/locked").c_str(), 0700);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("src/locked: cannot read: "), std::string::npos) << refused.err;
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(entryNamesOf(archiveBytes()), std::vector<std::string>{"a.txt"});
}

// Small files are packed ahead on other threads, files past 8 MiB by the
// writing thread: either way the archive and what is printed are the same.
TEST_F(KdatCreate, EveryNumberOfThreadsWritesTheSameBytes) {
    // big/levels.txt is 8,798,890 bytes (10×22 + 90×23 + 900×24 + 9000×25 + 90000×26 + 230000×27),
    // just past 8 MiB, so it takes the writing thread's path. The maps files, the first of them
    // empty, take the other.
    Files files = {{"big/levels.txt", levelMap(330000)}, {"empty.txt", ""}, {"sub/empty", ""}, {"tiny", "ab"},
                   {"noise.bin", fixture::noise(3 << 20, 4)}, {"sounds/a.wav", fixture::noise(70000, 5)}};
    for (int i = 0; i < 150; ++i) files["maps/m" + std::to_string(i) + ".map"] = levelMap(i * 7);
    writeTree("src", files);
    const std::vector<std::vector<std::string>> settings = {{}, {"-1"}, {"-9", "--store", "maps/m1*.map"}, {"-0"}};
    for (const std::vector<std::string>& setting : settings) {
        std::string first;
        // For each setting the runs with one thread, four threads and the default must give the
        // bytes of the first run; --progress must not bring in any "kdat: " message.
        for (const std::vector<std::string>& jobs : std::vector<std::vector<std::string>>{{"-j", "1"}, {"-j", "4"}, {}}) {
            std::vector<std::string> arguments = {"create", "-f", "--progress"};
            arguments.insert(arguments.end(), jobs.begin(), jobs.end());
            arguments.insert(arguments.end(), setting.begin(), setting.end());
            arguments.insert(arguments.end(), {"out.dat", "src"});
            const RunResult run = kdat(arguments);
            SCOPED_TRACE(describe(run));
            ASSERT_EQ(run.status, 0);
            EXPECT_EQ(run.err.find("kdat: "), std::string::npos);
            const std::string bytes = archiveBytes();
            // An archive always holds its header, so first is empty only before the first run of
            // each setting.
            if (first.empty()) first = bytes;
            EXPECT_EQ(bytes, first);
        }
        EXPECT_EQ(kdat({"test", "-q", "out.dat"}).status, 0);
    }
    // The last setting is -0, so the extracted files come from stored payloads.
    ASSERT_EQ(kdat({"extract", "-q", "-C", "back", "out.dat"}).status, 0);
    EXPECT_EQ(filesBelow("back"), files);
}

// Files whose data lies on a disk cut short under them: the first that
// cannot be read, in the archive's order, is told, whoever packed it.
TEST_F(KdatCreate, TheFirstFileThatCannotBeReadIsTheOneTold) {
    // A 32 MiB disk image mounted at disk; after the tree is written it is remounted and cut to 12
    // MiB, so data that lies beyond the cut fails to read.
    fixture::FailingDisk disk(folder_ / "disk.img", folder_ / "disk", 32 << 20);
    if (!disk.available()) GTEST_SKIP() << disk.why();
    Files files;
    // Twelve 1 MiB files named f10 to f21: two digits keep their bytewise order, which the archive
    // uses, the same as their numbering.
    for (int i = 0; i < 12; ++i) files["f" + std::to_string(10 + i) + ".bin"] = fixture::noise(1 << 20, 20 + i);
    writeTree("disk/tree", files);
    ASSERT_TRUE(disk.remount());
    ASSERT_TRUE(disk.cutTo(12 << 20));
    // A file counts as readable only if all of its 1 MiB comes back; a read that throws counts as
    // unreadable.
    const auto readable = [this](const std::string& name) {
        try {
            return fixture::readFile(pathOf("disk/tree/" + name)).size() == std::size_t{1} << 20;
        } catch (const std::exception&) {
            return false;
        }
    };
    std::string firstUnreadable;
    for (const auto& file : files) {
        if (!readable(file.first)) {
            firstUnreadable = file.first;
            break;
        }
    }
    // Where the files landed on the image decides what the cut reaches, and it may reach none of
    // them.
    if (firstUnreadable.empty()) GTEST_SKIP() << "every file lies before the cut";
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        const RunResult run = kdat({"create", "-j", jobs, "out.dat", "disk/tree"});
        EXPECT_EQ(run.status, 2);
        // With one thread or four, the message names the same file, the first unreadable one in
        // archive order.
        EXPECT_EQ(run.err, "kdat: disk/tree/" + firstUnreadable + ": cannot read: Input/output error\n");
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
}

TEST_F(KdatCreate, LinksAndSpecialFilesInTheTreeAreRefused) {
    writeTree("src", {{"a.txt", "a"}});
    ASSERT_EQ(symlink("a.txt", pathOf("src/link").c_str()), 0);
    ASSERT_EQ(mkfifo(pathOf("src/pipe").c_str(), 0600), 0);
    const RunResult run = kdat({"create", "out.dat", "src"});
    EXPECT_EQ(run.status, 2);
    // Both refusals are told in one run, the link before the pipe.
    EXPECT_EQ(run.err,
              "kdat: src/link: a symbolic link; only files and folders can be packed\n"
              "kdat: src/pipe: not a regular file or folder\n");
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(KdatCreate, LinksGivenAsPathsAreFollowed) {
    writeTree("real", {{"folder/inner.txt", "inner"}, {"file.txt", "file"}});
    ASSERT_EQ(symlink("real/folder", pathOf("folder-link").c_str()), 0);
    ASSERT_EQ(symlink("real/file.txt", pathOf("file-link").c_str()), 0);
    const RunResult run = kdat({"create", "out.dat", "folder-link", "file-link"});
    ASSERT_EQ(run.status, 0) << describe(run);
    ASSERT_EQ(kdat({"extract", "-q", "-C", "back", "out.dat"}).status, 0);
    // A linked folder gives its contents under their own names; a linked file is stored under the
    // link's name, not its target's.
    EXPECT_EQ(filesBelow("back"), (Files{{"file-link", "file"}, {"inner.txt", "inner"}}));
}

TEST_F(KdatCreate, AnExistingArchiveStaysAsItWasUnlessForced) {
    writeTree("src", {{"a.txt", "new"}});
    writeBytes("earlier archive", "out.dat");
    const RunResult refused = kdat({"create", "out.dat", "src"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "kdat: out.dat: already exists; -f replaces it\n");
    EXPECT_EQ(archiveBytes(), "earlier archive");
    // -f with a missing path: the run is refused before the earlier archive is touched.
    const RunResult failed = kdat({"create", "-f", "out.dat", "src", "missing"});
    EXPECT_EQ(failed.status, 2);
    EXPECT_EQ(archiveBytes(), "earlier archive") << "a refused run with -f changes nothing either";
    ASSERT_EQ(kdat({"create", "-f", "out.dat", "src"}).status, 0);
    EXPECT_EQ(archiveBytes().substr(0, 4), "KDAT");
    fs::create_directories(pathOf("folder.dat"));
    const RunResult folder = kdat({"create", "-f", "folder.dat", "src"});
    EXPECT_EQ(folder.status, 2);
    EXPECT_EQ(folder.err, "kdat: folder.dat: cannot create: Is a directory\n");
    // folder.dat is not named out.dat, so only the archive made by the forced run remains.
    EXPECT_EQ(leftovers(), std::vector<std::string>{pathOf("out.dat")});
}

// Wherever the signal strikes, the earlier archive is whole: the old one, or
// the new one renamed into place just before.
TEST_F(KdatCreate, AnInterruptedRunLeavesTheEarlierArchive) {
    Files files;
    // 12 × 4 MiB of noise keeps the run busy for some time, so the signal sent after 150 ms likely
    // lands while it is writing.
    for (int i = 0; i < 12; ++i) files["music/track" + std::to_string(i) + ".ogg"] = fixture::noise(4 << 20, i);
    writeTree("src", files);
    writeBytes("earlier archive", "out.dat");
    const std::string kdatBinary = fixture::kdatPath();
    const std::string archive = pathOf("out.dat");
    const std::string source = pathOf("src");
    const char* arguments[] = {kdatBinary.c_str(), "create", "-q", "-f", archive.c_str(), source.c_str(), nullptr};
    pid_t child = 0;
    // Spawned directly rather than through kdat(), so the test holds the child's pid to signal it.
    ASSERT_EQ(posix_spawn(&child, kdatBinary.c_str(), nullptr, nullptr, const_cast<char* const*>(arguments), environ), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(leftovers(), std::vector<std::string>{pathOf("out.dat")}) << "no temporary file stays";
    // A child ended by the signal must leave the old bytes; one that finished first must leave an
    // archive that passes test. Either way no .part remains.
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(archiveBytes(), "earlier archive");
    } else {
        EXPECT_EQ(kdat({"test", "-q", "out.dat"}).status, 0) << "finished before the signal: the new archive";
    }
}

// A sparse file: 4 GiB long without taking the disk space.
TEST_F(KdatCreate, AFileOf4GiBIsRefused) {
    writeTree("src", {{"small.txt", "s"}});
    writeBytes("", "src/huge.bin");
    // 1 << 32 = 4,294,967,296 bytes, exactly 4 GiB, the smallest size the message refuses.
    ASSERT_EQ(truncate(pathOf("src/huge.bin").c_str(), off_t{1} << 32), 0);
    const RunResult run = kdat({"create", "out.dat", "src"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "kdat: src/huge.bin: 4 GiB or larger; an entry holds less than 4 GiB\n");
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(KdatCreate, ADiskThatFillsUpLeavesNoPartialArchive) {
    // A 256 KiB disk against a 600 KiB file of noise, so the write runs out of space part way.
    fixture::SmallDisk disk(folder_ / "small", 256 * 1024);
    if (!disk.available()) GTEST_SKIP() << disk.why();
    writeTree("src", {{"noise.bin", fixture::noise(600 * 1024, 5)}});
    const RunResult run = kdat({"create", "small/out.dat", "src"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "kdat: small/out.dat: cannot write: No space left on device\n");
    // The small disk must hold nothing afterwards, neither the archive nor a temporary file.
    EXPECT_TRUE(fs::is_empty(folder_ / "small"));
}

}  // namespace
}  // namespace kdat_e2e
