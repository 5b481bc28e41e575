// What create and update do to the archive they write and to what stands
// beside it: one run writes an archive at a time, a link stays a link and a
// file keeps its mode and owner, what killed runs left is removed by the
// next run and never packed, and a file another program changed meanwhile
// is never written over.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "tests/e2e/kdat/kdat_fixture.h"
#include "tests/support/noise.h"

namespace kdat_e2e {
namespace {

using namespace std::chrono_literals;

constexpr char kBusy[] = "kdat: mod.dat: another kdat is writing it; nothing written\n";

// A file held open and locked as a running kdat holds the file it writes.
class HeldLock {
public:
    explicit HeldLock(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0 || flock(fd_, LOCK_EX | LOCK_NB) != 0) ADD_FAILURE() << "cannot lock " << path;
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    void release() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

class KdatWriters : public KdatTest {
protected:
    // A mod of two folders of files that do not compress, a few MiB in all,
    // so that a run takes long enough to be met by another.
    void writeMod(std::size_t fileBytes = 256 << 10) const {
        Files files;
        for (unsigned i = 0; i < 8; ++i) {
            files["a/" + std::to_string(i) + ".bin"] = fixture::noise(fileBytes, i);
            files["b/" + std::to_string(i) + ".bin"] = fixture::noise(fileBytes, 100 + i);
        }
        writeTree("work", files);
        const RunResult made = kdat({"create", "-q", "mod.dat", "work"});
        ASSERT_EQ(made.status, 0) << describe(made);
    }
    std::string bytesOf(const std::string& relative) const { return fixture::readFile(pathOf(relative)); }
    // The entry's bytes as the archive holds them now.
    std::string entryOf(const std::string& archive, const std::string& name) const {
        return kdat({"cat", archive, name}).out;
    }
    // The temporary files of kdat's in `relative`, by name.
    std::vector<std::string> temporariesIn(const std::string& relative = "") const {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(pathOf(relative))) {
            const std::string name = item.path().filename().string();
            if (name.find(".kdat-") != std::string::npos && name.ends_with(".part")) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // kdat started on another thread and stopped (SIGSTOP) once its
    // temporary file stands beside `archive`: a run caught in the middle of
    // its writing, however fast it would write, until it is let go on.
    class StoppedWriter {
    public:
        StoppedWriter(const KdatWriters& test, const std::vector<std::string>& arguments) {
            const std::string pidFile = test.pathOf("writer.pid");
            std::vector<std::string> shell = {"-c", "echo $$ > \"$0\"; exec \"$@\"", pidFile, fixture::kdatPath()};
            shell.insert(shell.end(), arguments.begin(), arguments.end());
            run_ = std::async(std::launch::async, [&test, shell] {
                return fixture::runProgram("/bin/sh", shell, {.workFolder = test.pathOf("")});
            });
            const auto until = std::chrono::steady_clock::now() + 20s;
            const std::size_t before = test.temporariesIn().size();
            while (std::chrono::steady_clock::now() < until) {
                if (pid_ == 0 && fs::exists(pidFile)) pid_ = std::atoi(fixture::readFile(pidFile).c_str());
                if (pid_ > 0 && test.temporariesIn().size() > before) break;
                std::this_thread::sleep_for(1ms);
            }
            writing_ = pid_ > 0 && kill(pid_, SIGSTOP) == 0 && test.temporariesIn().size() > before;
        }
        ~StoppedWriter() {
            if (run_.valid()) finish();
        }
        // True when it was stopped with its temporary file standing.
        bool writing() const { return writing_; }
        RunResult finish() {
            if (pid_ > 0) kill(pid_, SIGCONT);
            return run_.get();
        }

    private:
        std::future<RunResult> run_;
        pid_t pid_ = 0;
        bool writing_ = false;
    };
};

TEST_F(KdatWriters, AnArchiveAnotherRunIsWritingIsRefusedAtOnceOrAwaitedWithWait) {
    writeMod(4 << 10);
    writeBytes("changed", "work/a/0.bin");
    const std::string before = bytesOf("mod.dat");
    HeldLock held(pathOf("mod.dat"));
    const struct {
        const char* label;
        std::vector<std::string> arguments;
    } refused[] = {
        {"update", {"update", "mod.dat", "work"}},
        {"update -q", {"update", "-q", "mod.dat", "work"}},
        {"create -f", {"create", "-f", "mod.dat", "work"}},
    };
    for (const auto& c : refused) {
        const RunResult run = kdat(c.arguments);
        EXPECT_EQ(run.status, 2) << c.label << "\n" << describe(run);
        EXPECT_EQ(run.err, kBusy) << c.label;
        EXPECT_EQ(run.out, "") << c.label;
        EXPECT_EQ(bytesOf("mod.dat"), before) << c.label;
        EXPECT_EQ(temporariesIn(), std::vector<std::string>{}) << c.label;
    }
    // A dry run writes nothing, and reads as any reader does.
    const RunResult dry = kdat({"update", "-n", "mod.dat", "work"});
    EXPECT_EQ(dry.status, 0) << describe(dry);
    EXPECT_EQ(dry.out, "M a\\0.bin\nmod.dat: 15 kept, 1 replaced, 0 added, 0 deleted (dry run, nothing written)\n");

    auto waiting = std::async(std::launch::async, [&] { return kdat({"update", "--wait", "mod.dat", "work"}); });
    EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout) << "--wait did not wait";
    EXPECT_EQ(bytesOf("mod.dat"), before);
    held.release();
    const RunResult awaited = waiting.get();
    EXPECT_EQ(awaited.status, 0) << describe(awaited);
    EXPECT_EQ(awaited.out, "M a\\0.bin\nmod.dat: 15 kept, 1 replaced, 0 added, 0 deleted\n");
    EXPECT_EQ(entryOf("mod.dat", "a/0.bin"), "changed");
}

// Two runs started together, each with a change of its own: each either
// writes its change or is refused in one line; with --wait both write, one
// after the other, and neither change is lost.
TEST_F(KdatWriters, TwoUpdatesAtOnceLoseNoChange) {
    writeMod();
    for (const bool wait : {false, true}) {
        const std::string mark = wait ? "waited" : "refused";
        writeBytes(mark + " a", "work/a/1.bin");
        writeBytes(mark + " b", "work/b/1.bin");
        const auto update = [&](const std::string& folder) {
            std::vector<std::string> arguments = {"update", "-q", "mod.dat", "-C", "work", folder};
            if (wait) arguments.insert(arguments.begin() + 1, "--wait");
            return std::async(std::launch::async, [this, arguments] { return kdat(arguments); });
        };
        auto first = update("a");
        auto second = update("b");
        const std::pair<RunResult, std::string> runs[] = {{first.get(), "a"}, {second.get(), "b"}};
        int written = 0;
        for (const auto& [run, folder] : runs) {
            const std::string change = entryOf("mod.dat", folder + "/1.bin");
            if (run.status == 0) {
                ++written;
                EXPECT_EQ(change, mark + " " + folder) << "a change reported done is lost";
            } else {
                EXPECT_FALSE(wait) << describe(run);
                EXPECT_EQ(run.status, 2) << describe(run);
                EXPECT_EQ(run.err, kBusy);
            }
        }
        EXPECT_GE(written, 1);
        if (wait) {
            EXPECT_EQ(written, 2);
        }
        EXPECT_EQ(kdat({"test", "-q", "mod.dat"}).status, 0);
        EXPECT_EQ(temporariesIn(), std::vector<std::string>{});
    }
}

// Killed outright at any moment, update leaves the archive whole, old or
// new, and perhaps its temporary file: the next run removes that and says so.
TEST_F(KdatWriters, AKilledUpdateLeavesTheArchiveWholeAndTheNextRunRemovesItsTemporaryFile) {
    writeMod();
    const std::string oldEntry = entryOf("mod.dat", "b/2.bin");
    for (const char* delay : {"0", "0.01", "0.03", "0.06", "0.1", "0.2"}) {
        writeBytes(std::string("version ") + delay + fixture::noise(300 << 10, 7), "work/b/2.bin");
        const RunResult killed = fixture::runProgram(
            "/bin/sh", {"-c", "\"$0\" update -q mod.dat work & sleep \"$1\"; kill -KILL $! 2>/dev/null; wait",
                        fixture::kdatPath(), delay},
            {.workFolder = pathOf("")});
        ASSERT_TRUE(killed.exited) << describe(killed);
        const RunResult test = kdat({"test", "mod.dat"});
        EXPECT_EQ(test.status, 0) << "killed after " << delay << " s\n" << describe(test);
        const std::string entry = entryOf("mod.dat", "b/2.bin");
        EXPECT_TRUE(entry == oldEntry || entry == bytesOf("work/b/2.bin")) << "killed after " << delay << " s";
    }
    // Each killed run removed those of the runs killed before it.
    const std::size_t left = temporariesIn().size();
    const RunResult next = kdat({"update", "mod.dat", "work"});
    EXPECT_EQ(next.status, 0) << describe(next);
    const std::string told = "kdat: mod.dat: removed " + std::to_string(left) +
                             (left == 1 ? " temporary file" : " temporary files") + " of killed runs, ";
    if (left > 0)
        EXPECT_TRUE(next.err.starts_with(told) && linesOf(next.err).size() == 1) << describe(next);
    else
        EXPECT_EQ(next.err, "");
    EXPECT_EQ(temporariesIn(), std::vector<std::string>{});
    EXPECT_EQ(entryOf("mod.dat", "b/2.bin"), bytesOf("work/b/2.bin"));
}

// While a live run writes in a folder, its temporary file stays, and so
// does every other there (the folder is the live run's to write in); once
// no run writes there, those of killed runs (this version's names, and the
// older ones that carried no final name) go, once, with one line. Files
// that merely look alike stay.
TEST_F(KdatWriters, TemporaryFilesOfKilledRunsAreRemovedAndALiveRunsAreLeftAlone) {
    writeTree("big", {{"keys.ini", "keys"}, {"big.bin", fixture::noise(6 << 20, 3)}});
    ASSERT_EQ(kdat({"create", "-q", "-0", "big.dat", "big"}).status, 0);
    writeMod(4 << 10);
    writeBytes(fixture::noise(6 << 20, 4), "big/big.bin");
    StoppedWriter live(*this, {"update", "-q", "-9", "big.dat", "big"});
    ASSERT_TRUE(live.writing()) << "the live update was not caught writing";
    // What killed runs left, found while the live run writes.
    writeBytes(std::string(1000, 'k'), ".mod.dat.kdat-00000000000000bb.part");
    writeBytes(std::string(500, 'k'), ".kdat-00000000000000cc.part");
    writeBytes("mine", ".kdat-notes.part");
    writeBytes("mine", "mod.dat.kdat-00000000000000dd.part");
    const std::vector<std::string> others = {".kdat-00000000000000cc.part", ".kdat-notes.part",
                                             ".mod.dat.kdat-00000000000000bb.part",
                                             "mod.dat.kdat-00000000000000dd.part"};
    const std::vector<std::string> during = temporariesIn();
    writeBytes("changed", "work/a/0.bin");
    const RunResult beside = kdat({"update", "mod.dat", "work"});
    EXPECT_EQ(beside.status, 0) << describe(beside);
    EXPECT_EQ(beside.err, "") << "removed beside a live run";
    EXPECT_EQ(temporariesIn(), during);
    const RunResult finished = live.finish();
    EXPECT_EQ(finished.status, 0) << describe(finished);
    EXPECT_EQ(entryOf("big.dat", "big.bin"), bytesOf("big/big.bin"));
    EXPECT_EQ(temporariesIn(), others);

    const RunResult dry = kdat({"update", "-n", "mod.dat", "work"});
    EXPECT_EQ(dry.err, "") << "a dry run removed something";
    writeBytes("again", "work/a/0.bin");
    const RunResult told = kdat({"update", "mod.dat", "work"});
    EXPECT_EQ(told.status, 0) << describe(told);
    EXPECT_EQ(told.err, "kdat: mod.dat: removed 2 temporary files of killed runs, 1.5K\n");
    EXPECT_EQ(temporariesIn(), (std::vector<std::string>{".kdat-notes.part", "mod.dat.kdat-00000000000000dd.part"}));
    writeBytes(std::string(500, 'k'), ".kdat-00000000000000cc.part");
    const RunResult quiet = kdat({"create", "-q", "-f", "mod.dat", "work"});
    EXPECT_EQ(quiet.err, "") << "-q tells nothing";
    EXPECT_EQ(temporariesIn().size(), 2u);
}

// A killed extract leaves its temporary file among the files it wrote: the
// next extract into that folder removes it, and create, update and diff
// take it for no file of the mod's.
TEST_F(KdatWriters, TemporaryFilesInAFolderBeingPackedAreNeitherPackedNorCompared) {
    writeTree("work", {{"config/keys.ini", "keys"}, {"readme.txt", "read me"}});
    writeBytes("half a file", "work/config/.keys.ini.kdat-0123456789abcdef.part");
    const RunResult made = kdat({"create", "mod.dat", "work"});
    EXPECT_EQ(made.status, 0) << describe(made);
    EXPECT_EQ(made.err,
              "kdat: warning: work/config/.keys.ini.kdat-0123456789abcdef.part: a temporary file of kdat's, not "
              "packed\n");
    EXPECT_EQ(entryNamesOf(bytesOf("mod.dat")), (std::vector<std::string>{"config\\keys.ini", "readme.txt"}));
    const RunResult diff = kdat({"diff", "mod.dat", "work"});
    EXPECT_EQ(diff.status, 0) << describe(diff);
    EXPECT_EQ(diff.out, "");
    const RunResult updated = kdat({"update", "mod.dat", "work"});
    EXPECT_EQ(updated.out, "mod.dat: 2 kept, 0 replaced, 0 added, 0 deleted\n");

    const RunResult extracted = kdat({"extract", "-C", "work", "mod.dat"});
    EXPECT_EQ(extracted.status, 0) << describe(extracted);
    EXPECT_EQ(extracted.err, "kdat: work: removed 1 temporary file of killed runs, 11\n");
    EXPECT_EQ(filesBelow("work"), (Files{{"config/keys.ini", "keys"}, {"readme.txt", "read me"}}));
}

// Through a symbolic link the file it leads to gets the new archive and the
// link stays; the new file keeps the old one's mode, owner and group.
TEST_F(KdatWriters, WritingThroughALinkKeepsTheLinkAndTheArchivesModeAndOwner) {
    const bool root = geteuid() == 0;
    const struct {
        const char* label;
        std::vector<std::string> arguments;
    } cases[] = {
        {"update", {"update", "-q", "links/mod.dat", "work"}},
        {"create -f", {"create", "-q", "-f", "links/mod.dat", "work"}},
    };
    for (const auto& c : cases) {
        fs::remove_all(pathOf("store"));
        fs::remove_all(pathOf("links"));
        writeTree("work", {{"keys.ini", "old keys"}});
        fs::create_directories(pathOf("store"));
        ASSERT_EQ(kdat({"create", "-q", "store/real.dat", "work"}).status, 0);
        fs::create_directories(pathOf("links"));
        fs::create_symlink("../store/real.dat", pathOf("links/mod.dat"));
        ASSERT_EQ(chmod(pathOf("store/real.dat").c_str(), 0640), 0);
        if (root) {
            ASSERT_EQ(chown(pathOf("store/real.dat").c_str(), 1234, 5678), 0);
        }
        writeBytes("new keys", "work/keys.ini");

        const RunResult run = kdat(c.arguments);
        EXPECT_EQ(run.status, 0) << c.label << "\n" << describe(run);
        EXPECT_TRUE(fs::is_symlink(pathOf("links/mod.dat"))) << c.label;
        EXPECT_EQ(fs::read_symlink(pathOf("links/mod.dat")), "../store/real.dat") << c.label;
        EXPECT_EQ(entryOf("store/real.dat", "keys.ini"), "new keys") << c.label;
        struct stat status;
        ASSERT_EQ(stat(pathOf("store/real.dat").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0640u) << c.label;
        if (root) {
            EXPECT_EQ(status.st_uid, 1234u) << c.label;
            EXPECT_EQ(status.st_gid, 5678u) << c.label;
        }
        EXPECT_EQ(temporariesIn("store"), std::vector<std::string>{}) << c.label;
        EXPECT_EQ(temporariesIn("links"), std::vector<std::string>{}) << c.label;
    }
}

// Another name of the same file keeps the old archive: a rename replaces
// one name only. Told once, as a warning.
TEST_F(KdatWriters, AHardLinkedArchiveIsToldAndItsOtherNameKeepsTheOldBytes) {
    writeTree("work", {{"keys.ini", "old keys"}});
    ASSERT_EQ(kdat({"create", "-q", "mod.dat", "work"}).status, 0);
    fs::create_hard_link(pathOf("mod.dat"), pathOf("backup.dat"));
    const std::string before = bytesOf("mod.dat");
    writeBytes("new keys", "work/keys.ini");
    const RunResult run = kdat({"update", "-q", "mod.dat", "work"});
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.err, "kdat: warning: mod.dat: its other name (a hard link) keeps the old archive\n");
    EXPECT_EQ(bytesOf("backup.dat"), before);
    EXPECT_EQ(entryOf("mod.dat", "keys.ini"), "new keys");
    const RunResult unchanged = kdat({"update", "-q", "mod.dat", "work"});
    EXPECT_EQ(unchanged.err, "") << "nothing was written, nothing to tell";
}

// Another program writes the archive while update writes its new one: the
// update is refused before its rename, and the other program's bytes stay.
TEST_F(KdatWriters, AnArchiveChangedByAnotherProgramDuringTheRunIsNotWrittenOver) {
    writeTree("work", {{"keys.ini", "keys"}, {"big.bin", fixture::noise(6 << 20, 3)}});
    ASSERT_EQ(kdat({"create", "-q", "-0", "mod.dat", "work"}).status, 0);
    const std::string before = bytesOf("mod.dat");
    writeBytes(fixture::noise(6 << 20, 4), "work/big.bin");
    StoppedWriter update(*this, {"update", "-9", "mod.dat", "work"});
    ASSERT_TRUE(update.writing()) << "the update was not caught writing";
    std::ofstream(pathOf("mod.dat"), std::ios::binary | std::ios::app) << "appended by another program";
    const RunResult run = update.finish();
    EXPECT_EQ(run.status, 2) << describe(run);
    EXPECT_EQ(run.err, "kdat: mod.dat: changed by another program while this run wrote it; nothing written\n");
    EXPECT_EQ(bytesOf("mod.dat"), before + "appended by another program");
    EXPECT_EQ(temporariesIn(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kdat_e2e
