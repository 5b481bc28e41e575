// kdat mount's line once the mount is made, in the foreground and in the
// background, -q without it, and a mount point that is a mount already,
// served or left behind by a server that ended.
#include <signal.h>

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
        {{}, "mnt", "mounted test.dat on mnt; fusermount3 -u mnt unmounts it\n"},
        {{}, "my mnt", "mounted test.dat on my mnt; fusermount3 -u 'my mnt' unmounts it\n"},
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
        EXPECT_EQ(started.out, quiet ? "" : "mounted test.dat on mnt; fusermount3 -u mnt unmounts it\n");
        EXPECT_TRUE(isMounted(mountPoint_));
        const RunResult second = kdat({"mount", "-q", "test.dat", "mnt"});
        EXPECT_EQ(second.status, 2) << describe(second);
        EXPECT_EQ(second.out, "");
        EXPECT_EQ(second.err, "kdat: mnt: already a mount point; fusermount3 -u mnt unmounts it\n");
        EXPECT_EQ(fixture::readFile(mountPoint_ + "/a.txt"), "a");
        EXPECT_EQ(unmount(mountPoint_).status, 0);
        EXPECT_TRUE(eventually([&] { return !isMounted(mountPoint_); }));
    }
    EXPECT_EQ(fixture::readFile(pathOf("mount.err")), "");
}

TEST_F(MountLine, AMountWhoseServerEndedIsToldWithHowToTakeItDown) {
    writeArchive({{"a.txt", "a"}});
    const auto serving = mount("test.dat");
    kill(serving->pid(), SIGKILL);
    EXPECT_EQ(serving->wait(), -SIGKILL);
    ASSERT_TRUE(isMounted(mountPoint_));
    const RunResult again = kdat({"mount", "test.dat", "mnt"});
    EXPECT_EQ(again.status, 2) << describe(again);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(again.err,
              "kdat: mnt: already a mount point, whose server has ended; fusermount3 -u mnt unmounts it\n");
    EXPECT_EQ(unmount(mountPoint_).status, 0);
    EXPECT_FALSE(isMounted(mountPoint_));
}

// Only a FUSE mount is one that fusermount3 takes away: an empty folder at
// the top of another file system takes a mount as any empty folder does.
TEST_F(MountLine, AnEmptyFolderAtTheTopOfAnotherFileSystemTakesTheMount) {
    writeArchive({{"a.txt", "a"}});
    const std::string mountPoint = makeMountPoint("disk");
    const fixture::SmallDisk disk(mountPoint, 1 << 20);
    if (!disk.available()) GTEST_SKIP() << disk.why();
    ServingKdat serving({"test.dat", "disk"}, pathOf(""), pathOf("mount.err"), mountPoint, pathOf("mount.out"));
    // The folder is a mount already, the tmpfs: the line tells when kdat's own is made.
    const auto told = [&] { return fs::exists(pathOf("mount.out")) && !fixture::readFile(pathOf("mount.out")).empty(); };
    ASSERT_TRUE(eventually(told)) << fixture::readFile(pathOf("mount.err"));
    EXPECT_EQ(fixture::readFile(pathOf("mount.out")), "mounted test.dat on disk; fusermount3 -u disk unmounts it\n");
    EXPECT_EQ(fixture::readFile(mountPoint + "/a.txt"), "a");
    EXPECT_EQ(unmount(mountPoint).status, 0);
    EXPECT_EQ(serving.wait(), 0);
    EXPECT_EQ(fixture::readFile(pathOf("mount.err")), "");
}

}  // namespace
}  // namespace kdat_e2e
