// kdat mount's line once the mount is made, in the foreground and in the
// background, -q without it, and a mount point that is a mount already,
// served or left behind by a server that ended; and kdat mount -u, which
// takes either down.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "tests/e2e/kdat/kdat_mount_fixture.h"
#include "tests/support/fault_mounts.h"

namespace kdat_e2e {
namespace {

using MountLine = KdatMount;

// The paths as they were typed, relative ones too; the one in the command
// to paste is quoted when a shell would split it.
TEST_F(MountLine, InTheForegroundTheLineComesOnceTheMountIsMadeWhileItServes) {
    writeArchive({{"a.txt", "a"}});
    const struct {
        std::vector<std::string> options;
        std::string folder;
        std::string line;
    } cases[] = {
        {{}, "mnt", "mounted test.dat on mnt; kdat mount -u mnt unmounts it\n"},
        {{}, "my mnt", "mounted test.dat on my mnt; kdat mount -u 'my mnt' unmounts it\n"},
        {{"-q"}, "mnt", ""},
        {{"--quiet"}, "mnt", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder + (c.options.empty() ? "" : " " + c.options.front()));
        const std::string mountPoint = makeMountPoint(c.folder);
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"test.dat", c.folder});
        ServingKdat serving(arguments, pathOf(""), pathOf("mount.err"), mountPoint, pathOf("mount.out"));
        ASSERT_TRUE(serving.ready()) << fixture::readFile(pathOf("mount.err"));
        if (!c.line.empty()) {
            EXPECT_TRUE(eventually([&] { return !fixture::readFile(pathOf("mount.out")).empty(); }));
        }
        EXPECT_EQ(fixture::readFile(mountPoint + "/a.txt"), "a");
        EXPECT_EQ(fixture::readFile(pathOf("mount.out")), c.line);
        EXPECT_EQ(serving.finish(), 0);
        EXPECT_EQ(fixture::readFile(pathOf("mount.out")), c.line);
        EXPECT_EQ(fixture::readFile(pathOf("mount.err")), "");
    }
}

// The line is out, once, when the command returns; a second mount on the
// same folder is told so, and mounts nothing over it.
TEST_F(MountLine, InTheBackgroundTheLineIsOutWhenTheCommandReturnsAndASecondMountIsRefused) {
    writeArchive({{"a.txt", "a"}});
    mountPoint_ = makeMountPoint();
    const auto cleanUp = std::unique_ptr<void, std::function<void(void*)>>(reinterpret_cast<void*>(1), [&](void*) {
        if (isMounted(mountPoint_)) unmount(mountPoint_);
    });
    // Standard error into a file: the server keeps it, and a pipe would stay open as long as it serves.
    const auto background = [&](const std::vector<std::string>& options) {
        std::string command = "exec \"$0\" mount";
        for (const std::string& option : options) command += " " + option;
        return fixture::runProgram("/bin/sh", {"-c", command + " test.dat mnt 2>>mount.err", fixture::kdatPath()},
                                   {.workFolder = pathOf("")});
    };
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "-q" : "no -q");
        const RunResult started = background(quiet ? std::vector<std::string>{"-q"} : std::vector<std::string>{});
        ASSERT_EQ(started.status, 0) << describe(started) << fixture::readFile(pathOf("mount.err"));
        EXPECT_EQ(started.out, quiet ? "" : "mounted test.dat on mnt; kdat mount -u mnt unmounts it\n");
        EXPECT_TRUE(isMounted(mountPoint_));
        const RunResult second = kdat({"mount", "-q", "test.dat", "mnt"});
        EXPECT_EQ(second.status, 2) << describe(second);
        EXPECT_EQ(second.out, "");
        EXPECT_EQ(second.err, "kdat: mnt: already a mount point; kdat mount -u mnt unmounts it\n");
        EXPECT_EQ(fixture::readFile(mountPoint_ + "/a.txt"), "a");
        EXPECT_EQ(unmount(mountPoint_).status, 0);
        EXPECT_TRUE(eventually([&] { return !isMounted(mountPoint_); }));
    }
    EXPECT_EQ(fixture::readFile(pathOf("mount.err")), "");
}

// Killed, its server leaves the mount behind: the next mount there is told
// so, whether or not the kernel kept the root's attributes from the reads
// before, and kdat mount -u takes it down.
TEST_F(MountLine, AMountWhoseServerEndedIsToldWithHowToTakeItDownAndTakenDown) {
    writeArchive({{"a.txt", "a"}, {"dir\\b.txt", "b"}});
    for (const bool readFirst : {false, true}) {
        SCOPED_TRACE(readFirst ? "after reads" : "never read");
        const auto serving = mount("test.dat");
        if (readFirst) {
            EXPECT_EQ(fixture::readFile(mounted("a.txt")), "a");
            EXPECT_EQ(fixture::readFile(mounted("dir/b.txt")), "b");
        }
        kill(serving->pid(), SIGKILL);
        EXPECT_EQ(serving->wait(), -SIGKILL);
        ASSERT_TRUE(isMounted(mountPoint_));
        const RunResult again = kdat({"mount", "test.dat", "mnt"});
        EXPECT_EQ(again.status, 2) << describe(again);
        EXPECT_EQ(again.out, "");
        EXPECT_EQ(again.err,
                  "kdat: mnt: already a mount point, whose server has ended; kdat mount -u mnt unmounts it\n");
        const RunResult unmounted = kdat({"mount", "-u", "mnt"});
        EXPECT_EQ(unmounted.status, 0) << describe(unmounted);
        EXPECT_EQ(unmounted.out + unmounted.err, "");
        EXPECT_FALSE(isMounted(mountPoint_));
    }
}

// A mount served: not while a file in it is open, as nothing is taken down
// lazily; then at once, its server ending with status 0. Nothing mounted, a
// folder that is not there, a mount of another kind: one line each; and
// what -u takes is the mount point alone.
TEST_F(MountLine, UnmountTakesDownAServedMountUnlessInUseAndNothingElse) {
    writeArchive({{"a.txt", "a"}});
    const auto serving = mount("test.dat");
    const int held = open(mounted("a.txt").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    const RunResult busy = kdat({"mount", "-u", "mnt"});
    EXPECT_EQ(busy.status, 2) << describe(busy);
    EXPECT_EQ(busy.err, "kdat: mnt: cannot unmount: in use (a file open in it, or a current folder)\n");
    EXPECT_TRUE(isMounted(mountPoint_));
    close(held);
    const RunResult unmounted = kdat({"mount", "--unmount", "mnt/"});
    EXPECT_EQ(unmounted.status, 0) << describe(unmounted);
    EXPECT_EQ(unmounted.out + unmounted.err, "");
    EXPECT_FALSE(isMounted(mountPoint_));
    EXPECT_EQ(serving->wait(), 0);
    EXPECT_EQ(fixture::readFile(pathOf("mount.err")), "");

    const std::string usage = "; usage: kdat mount [-f|--foreground] [-q|--quiet] [--name-encoding ENC] "
                              "[--cache-size MiB] [--layers FILE] [--first-wins] LAYER... MOUNTPOINT, or kdat mount "
                              "-u|--unmount MOUNTPOINT";
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{"-u", "mnt"}, "mnt: not a mount point"},
        {{"-u", "nowhere"}, "nowhere: cannot unmount: no such folder"},
        {{"-u", "test.dat", "mnt"}, "option -u takes MOUNTPOINT alone, no layers" + usage},
        {{"-u", "--layers", "list.txt", "mnt"}, "option -u takes MOUNTPOINT alone, no layers" + usage},
        {{"-u", "-f", "mnt"}, "options -u and --foreground exclude each other" + usage},
        {{"-u", "--cache-size", "64", "mnt"}, "options -u and --cache-size exclude each other" + usage},
        {{"-u"}, "missing operand MOUNTPOINT" + usage},
    };
    for (const auto& [arguments, line] : refused) {
        SCOPED_TRACE(line);
        std::vector<std::string> all = {"mount"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const RunResult run = kdat(all);
        EXPECT_EQ(run.status, 2) << describe(run);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "kdat: " + line + "\n");
    }

    const std::string diskPoint = makeMountPoint("disk");
    const fixture::SmallDisk disk(diskPoint, 1 << 20);
    if (!disk.available()) GTEST_SKIP() << disk.why();
    const RunResult other = kdat({"mount", "-u", "disk"});
    EXPECT_EQ(other.status, 2) << describe(other);
    EXPECT_EQ(other.err, "kdat: disk: not a kdat mount (tmpfs); left as it is\n");
    EXPECT_TRUE(isMounted(diskPoint));
}

// Only a FUSE mount is one to take down first: an empty folder at the top
// of another file system takes a mount as any empty folder does.
TEST_F(MountLine, AnEmptyFolderAtTheTopOfAnotherFileSystemTakesTheMount) {
    writeArchive({{"a.txt", "a"}});
    const std::string mountPoint = makeMountPoint("disk");
    const fixture::SmallDisk disk(mountPoint, 1 << 20);
    if (!disk.available()) GTEST_SKIP() << disk.why();
    ServingKdat serving({"test.dat", "disk"}, pathOf(""), pathOf("mount.err"), mountPoint, pathOf("mount.out"));
    // The folder is a mount already, the tmpfs: the line tells when kdat's own is made.
    const auto told = [&] { return fs::exists(pathOf("mount.out")) && !fixture::readFile(pathOf("mount.out")).empty(); };
    ASSERT_TRUE(eventually(told)) << fixture::readFile(pathOf("mount.err"));
    EXPECT_EQ(fixture::readFile(pathOf("mount.out")), "mounted test.dat on disk; kdat mount -u disk unmounts it\n");
    EXPECT_EQ(fixture::readFile(mountPoint + "/a.txt"), "a");
    EXPECT_EQ(unmount(mountPoint).status, 0);
    EXPECT_EQ(serving.wait(), 0);
    EXPECT_EQ(fixture::readFile(pathOf("mount.err")), "");
}

}  // namespace
}  // namespace kdat_e2e
