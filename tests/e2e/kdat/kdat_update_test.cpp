// kdat update: entries whose bytes equal their file's stay as they are, a
// changed file replaces its entry where it stands, new files come after the
// entries, and --delete takes away what no file names; a refused, failed or
// interrupted run leaves the archive as it was.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <thread>

#include "tests/e2e/kdat/kdat_fixture.h"
#include "tests/support/noise.h"

extern char** environ;

namespace kdat_e2e {
namespace {

class KdatUpdate : public KdatTest {
protected:
    std::string archiveBytes(const std::string& relative = "game.dat") const {
        return fixture::readFile(pathOf(relative));
    }
    std::int64_t modified(const std::string& relative) const {
        struct stat status {};
        stat(pathOf(relative).c_str(), &status);
        return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    }
    // The entries' names and bytes, in directory order, as kdat cat gives them.
    std::vector<std::pair<std::string, std::string>> entries(const std::string& relative = "game.dat") const {
        std::vector<std::pair<std::string, std::string>> found;
        const std::vector<std::string> names = entryNamesOf(archiveBytes(relative));
        for (std::size_t i = 0; i < names.size(); ++i)
            found.emplace_back(names[i], kdat({"cat", relative, "#" + std::to_string(i + 1)}).out);
        return found;
    }
    // kdat update with these arguments.
    RunResult runUpdate(const std::vector<std::string>& arguments) const {
        std::vector<std::string> all = {"update"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return kdat(all);
    }
    std::vector<std::string> temporaryFiles() const {
        std::vector<std::string> found;
        for (const auto& item : fs::directory_iterator(folder_))
            if (item.path().filename().string().starts_with(".kdat-")) found.push_back(item.path().string());
        return found;
    }
};

// What create writes, update with the same options keeps writing, byte for
// byte, whatever changed in the files' content.
TEST_F(KdatUpdate, AfterChangesInContentGivesWhatCreateGives) {
    const std::vector<std::vector<std::string>> optionSets = {{}, {"-9", "--store", "*.ogg"}, {"-0"}, {"-j", "1"}};
    for (const auto& options : optionSets) {
        SCOPED_TRACE(::testing::PrintToString(options));
        fs::remove_all(pathOf("tree"));
        writeTree("tree", {{"readme.txt", std::string(5000, 'r')},
                           {"music/theme.ogg", fixture::noise(70000, 1)},
                           {"maps/level1.map", "row 1: ##..##\n"},
                           {"empty.txt", ""},
                           {"big/zeros.bin", std::string(9 << 20, '\0')}});
        std::vector<std::string> create = {"create", "-q", "-f", "game.dat", "tree"};
        create.insert(create.begin() + 1, options.begin(), options.end());
        ASSERT_EQ(kdat(create).status, 0);
        writeTree("tree", {{"readme.txt", std::string(4000, 'R')},
                           {"music/theme.ogg", fixture::noise(70000, 2)},
                           {"big/zeros.bin", std::string(9 << 20, '\0') + "end"}});
        std::vector<std::string> update = {"update", "-q", "game.dat", "tree"};
        update.insert(update.begin() + 1, options.begin(), options.end());
        const RunResult run = kdat(update);
        ASSERT_EQ(run.status, 0) << describe(run);
        create.back() = "tree";
        create[create.size() - 2] = "fresh.dat";
        ASSERT_EQ(kdat(create).status, 0);
        EXPECT_TRUE(archiveBytes() == archiveBytes("fresh.dat"));
    }
}

struct UpdateCase {
    const char* name;
    std::vector<std::string> arguments;  // after "update"
    std::string out;
    std::vector<std::pair<std::string, std::string>> entries;  // afterwards
};

// An archive of four entries (one corrupt, one spelled otherwise than its
// file), and a tree in which one file changed, one is new, one is gone.
TEST_F(KdatUpdate, KeepsReplacesAddsAndDeletes) {
    const std::vector<UpdateCase> cases = {
        {"a folder",
         {"game.dat", "tree"},
         "M readme.txt\nM Config/KEYS.ini\nA new.txt\ngame.dat: 2 kept, 2 replaced, 1 added, 0 deleted\n",
         {{"readme.txt", "new text"}, {"Config/KEYS.ini", "jump = space"}, {"maps\\level1.map", "same map"},
          {"old.txt", "gone from the tree"}, {"new.txt", "added"}}},
        {"with --delete",
         {"--delete", "game.dat", "tree"},
         "M readme.txt\nM Config/KEYS.ini\nD old.txt\nA new.txt\ngame.dat: 1 kept, 2 replaced, 1 added, 1 deleted\n",
         {{"readme.txt", "new text"}, {"Config/KEYS.ini", "jump = space"}, {"maps\\level1.map", "same map"},
          {"new.txt", "added"}}},
        {"one folder under -C, with --delete",
         {"--delete", "-C", "tree", "game.dat", "maps"},
         "game.dat: 4 kept, 0 replaced, 0 added, 0 deleted\n",
         // The corrupt entry is kept as it was: cat gives nothing of it.
         {{"readme.txt", "old text"}, {"Config/KEYS.ini", ""}, {"maps\\level1.map", "same map"},
          {"old.txt", "gone from the tree"}}},
        {"new.txt left out by -x",
         {"-x", "new*", "game.dat", "tree"},
         "M readme.txt\nM Config/KEYS.ini\ngame.dat: 2 kept, 2 replaced, 0 added, 0 deleted\n",
         {{"readme.txt", "new text"}, {"Config/KEYS.ini", "jump = space"}, {"maps\\level1.map", "same map"},
          {"old.txt", "gone from the tree"}}},
        {"a file under -C",
         {"-C", "tree", "game.dat", "config/keys.ini"},
         "M Config/KEYS.ini\ngame.dat: 3 kept, 1 replaced, 0 added, 0 deleted\n",
         {{"readme.txt", "old text"}, {"Config/KEYS.ini", "jump = space"}, {"maps\\level1.map", "same map"},
          {"old.txt", "gone from the tree"}}},
    };
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(pathOf("tree"));
        writeTree("tree", {{"readme.txt", "new text"}, {"config/keys.ini", "jump = space"},
                           {"maps/level1.map", "same map"}, {"new.txt", "added"}});
        Entry corrupt("Config/KEYS.ini", "whatever", true);
        corrupt.payload = "not a stream";
        writeArchive({Entry("readme.txt", "old text", true), corrupt, Entry("maps\\level1.map", "same map"),
                      Entry("old.txt", "gone from the tree")},
                     {}, "game.dat");
        const RunResult run = runUpdate(c.arguments);
        EXPECT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(entries(), c.entries);
        EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});
    }
}

// Names go to the archive's code page as create sends them, and its
// entries' names come back from it for the lines.
TEST_F(KdatUpdate, NamesConvertAsCreateConvertsThem) {
    const std::string utf8 = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e/\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9\xe3\x83\x88.txt";
    const std::string cp932 = "\x93\xfa\x96\x7b\x8c\xea\\\x83\x65\x83\x4c\x83\x58\x83\x67.txt";
    writeTree("tree", {{utf8, "before"}});
    ASSERT_EQ(kdat({"create", "-q", "--name-encoding", "CP932", "game.dat", "tree"}).status, 0);
    writeTree("tree", {{utf8, "after"}, {"b.txt", "new"}});
    const RunResult run = kdat({"update", "--name-encoding", "CP932", "game.dat", "tree"});
    EXPECT_EQ(run.status, 0) << describe(run);
    const std::string shown = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\\\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9\xe3\x83\x88.txt";
    EXPECT_EQ(run.out, "M " + shown + "\nA b.txt\ngame.dat: 0 kept, 1 replaced, 1 added, 0 deleted\n");
    EXPECT_EQ(entries(), (std::vector<std::pair<std::string, std::string>>{{cp932, "after"}, {"b.txt", "new"}}));
}

TEST_F(KdatUpdate, ADryRunOrNothingToChangeLeavesTheFileUntouched) {
    writeTree("tree", {{"a.txt", "same"}, {"b.txt", "changed"}});
    writeArchive({Entry("a.txt", "same"), Entry("b.txt", "before")}, {}, "game.dat");
    const std::string before = archiveBytes();
    const std::int64_t time = modified("game.dat");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const RunResult dry = kdat({"update", "--dry-run", "game.dat", "tree"});
    EXPECT_EQ(dry.status, 0) << describe(dry);
    EXPECT_EQ(dry.out, "M b.txt\ngame.dat: 1 kept, 1 replaced, 0 added, 0 deleted (dry run, nothing written)\n");
    writeTree("tree", {{"b.txt", "before"}});
    const RunResult same = kdat({"update", "game.dat", "tree"});
    EXPECT_EQ(same.out, "game.dat: 2 kept, 0 replaced, 0 added, 0 deleted\n");
    EXPECT_EQ(kdat({"update", "-q", "game.dat", "tree"}).out, "");
    EXPECT_TRUE(archiveBytes() == before);
    EXPECT_EQ(modified("game.dat"), time);
}

// A kept entry is copied as it stands: every byte of its record but the
// offset, its payload, and the header's spare field.
TEST_F(KdatUpdate, KeptEntriesAndTheHeaderKeepEveryByte) {
    writeTree("tree", {{"a.txt", "same"}, {"b.txt", "changed"}});
    writeArchive({Entry("a.txt", "same", true), Entry("b.txt", "before")}, {}, "game.dat");
    std::string bytes = archiveBytes();
    bytes[12] = 'S';  // the header's spare field
    const std::uint32_t directory = numberAt(bytes, 4);
    bytes[directory + 10] = 'x';   // after the NUL of a.txt's name
    bytes[directory + 140] = 'u';  // a.txt's spare field
    bytes[directory + 144 + 141] = 'v';  // b.txt's spare field
    writeBytes(bytes, "game.dat");
    ASSERT_EQ(kdat({"update", "-q", "game.dat", "tree"}).status, 0);
    const std::string after = archiveBytes();
    EXPECT_EQ(after.substr(12, 4), bytes.substr(12, 4));
    const std::vector<Record> before = recordsOf(bytes), now = recordsOf(after);
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0].nameField, before[0].nameField);
    EXPECT_EQ(now[0].spare, before[0].spare);
    EXPECT_EQ(now[0].packedSize, before[0].packedSize);
    EXPECT_EQ(after.substr(now[0].offset, now[0].packedSize), bytes.substr(before[0].offset, before[0].packedSize));
    EXPECT_EQ(now[1].nameField, before[1].nameField);  // a replaced entry keeps its record's own fields
    EXPECT_EQ(now[1].spare, before[1].spare);
    EXPECT_EQ(kdat({"cat", "game.dat", "b.txt"}).out, "changed");
}

// Kept entries go over in runs of those that follow one another in the
// archive: runs longer than one copy takes, broken by a replaced entry,
// payloads stored in reverse order, two entries sharing one payload. Each
// kept payload arrives byte for byte.
TEST_F(KdatUpdate, KeptRunsArriveWholeWhateverTheirOrderInTheFile) {
    // Bytes that tell every position from its neighbours, cheap to make.
    const auto counting = [](std::size_t length, unsigned step) {
        std::string bytes(length, '\0');
        for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i * step % 251);
        return bytes;
    };
    // Together just past the 8 MiB a run may hold.
    const std::string big1 = counting(9u << 19, 7), big2 = counting(4u << 20, 11);
    std::vector<Entry> entries = {Entry("big1.bin", big1), Entry("big2.bin", big2), Entry("small.txt", "small", true),
                                  Entry("edited.txt", "before"), Entry("after.txt", "after", true),
                                  Entry("twin.txt", "small", true)};
    entries[5].samePayloadAs = 2;
    writeTree("tree", {{"big1.bin", big1}, {"big2.bin", big2}, {"small.txt", "small"}, {"edited.txt", "changed"},
                       {"after.txt", "after"}, {"twin.txt", "small"}});
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "payloads in reverse order" : "payloads in directory order");
        writeArchive(entries, {.payloadsReversed = reversed}, "game.dat");
        const std::string bytes = archiveBytes();
        ASSERT_EQ(runUpdate({"-q", "game.dat", "-C", "tree", "."}).status, 0);
        const std::string after = archiveBytes();
        const std::vector<Record> before = recordsOf(bytes), now = recordsOf(after);
        ASSERT_EQ(now.size(), before.size());
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (i == 3) continue;
            const std::uint32_t length = now[i].packedSize != 0 ? now[i].packedSize : now[i].size;
            EXPECT_EQ(after.substr(now[i].offset, length), bytes.substr(before[i].offset, length)) << i;
        }
        EXPECT_EQ(kdat({"cat", "game.dat", "edited.txt"}).out, "changed");
        EXPECT_EQ(kdat({"test", "-q", "game.dat"}).status, 0);
    }
}

TEST_F(KdatUpdate, RefusalsChangeNothing) {
    Entry pastEnd("kept.txt", "kept");
    pastEnd.offset = 0xFFFFFF00u;
    const struct {
        const char* name;
        std::vector<Entry> archive;
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {"two entries under the name of a file",
         {Entry("a.txt", "1"), Entry("A.TXT", "2")},
         {"game.dat", "tree"},
         "kdat: game.dat: entries #1 and #2 are all named a.txt; which to update is not clear\n"},
        {"a kept entry past the end",
         {pastEnd, Entry("a.txt", "old")},
         {"game.dat", "tree"},
         "kdat: game.dat: #1 kept.txt: payload reaches past the end of the file, so it cannot be kept\n"},
        {"a missing path", {Entry("a.txt", "1")}, {"game.dat", "tree", "missing"}, "kdat: missing: no such file or folder\n"},
        {"no archive", {}, {"none.dat", "tree"}, "kdat: none.dat: no such archive; kdat create ARCHIVE PATH... makes one\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(pathOf("tree"));
        writeTree("tree", {{"a.txt", "new"}});
        writeArchive(c.archive, {}, "game.dat");
        const std::string before = archiveBytes();
        const RunResult run = runUpdate(c.arguments);
        EXPECT_EQ(run.status, 2) << describe(run);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
        EXPECT_TRUE(archiveBytes() == before);
        EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});
    }
}

// An entry whose payload lies past the end of the file cannot be kept: its
// file replaces it, whatever the file holds, and --delete takes it away.
// One that nothing replaces or deletes is refused, as RefusalsChangeNothing shows.
TEST_F(KdatUpdate, AnEntryPastTheEndIsReplacedOrDeleted) {
    Entry pastEnd("far.txt", "far");
    pastEnd.offset = 0xFFFFFF00u;
    const std::string replaced = "M far.txt\ngame.dat: 1 kept, 1 replaced, 0 added, 0 deleted\n";
    const struct {
        const char* name;
        std::optional<std::string> file;  // far.txt's bytes in the tree
        std::vector<std::string> arguments;
        std::string out;
        std::vector<std::pair<std::string, std::string>> entries;  // afterwards
    } cases[] = {
        {"its file of the same bytes", "far", {"game.dat", "tree"}, replaced, {{"far.txt", "far"}, {"a.txt", "same"}}},
        {"its file of other bytes, as long", "FAR", {"game.dat", "tree"}, replaced,
         {{"far.txt", "FAR"}, {"a.txt", "same"}}},
        {"its file of another length", "farther", {"game.dat", "tree"}, replaced,
         {{"far.txt", "farther"}, {"a.txt", "same"}}},
        {"no file, with --delete", std::nullopt, {"--delete", "game.dat", "tree"},
         "D far.txt\ngame.dat: 1 kept, 0 replaced, 0 added, 1 deleted\n", {{"a.txt", "same"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(pathOf("tree"));
        Files files = {{"a.txt", "same"}};
        if (c.file) files["far.txt"] = *c.file;
        writeTree("tree", files);
        writeArchive({pastEnd, Entry("a.txt", "same")}, {}, "game.dat");
        const RunResult run = runUpdate(c.arguments);
        EXPECT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(entries(), c.entries);
    }
}

// Wherever the signal strikes, the archive is whole: the old one, or the
// updated one renamed into place just before.
TEST_F(KdatUpdate, AnInterruptedRunLeavesTheArchiveAsItWas) {
    Files files;
    for (int i = 0; i < 12; ++i) files["music/track" + std::to_string(i) + ".ogg"] = fixture::noise(4 << 20, i);
    writeTree("tree", files);
    writeArchive({Entry("readme.txt", "read me")}, {}, "game.dat");
    const std::string before = archiveBytes();
    const std::string kdatBinary = fixture::kdatPath();
    const std::string archive = pathOf("game.dat");
    const std::string tree = pathOf("tree");
    const char* arguments[] = {kdatBinary.c_str(), "update", "-q", archive.c_str(), tree.c_str(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, kdatBinary.c_str(), nullptr, nullptr, const_cast<char* const*>(arguments), environ), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(temporaryFiles(), std::vector<std::string>{}) << "no temporary file stays";
    if (WIFSIGNALED(status))
        EXPECT_TRUE(archiveBytes() == before);
    else
        EXPECT_EQ(entries().size(), 13u) << "finished before the signal: the updated archive";
}

}  // namespace
}  // namespace kdat_e2e
