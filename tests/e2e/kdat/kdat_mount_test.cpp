// kdat mount, mounting for real: the tree against what extract writes, reads
// in every order and from several threads, what is left out or repeated,
// broken entries and a changed archive, the errors before mounting, the
// background and the foreground server's end. Each test mounts into a
// folder of its own and unmounts it whatever happens. Where no mount can be
// made the tests are skipped, unless KDAT_REQUIRE_MOUNT=1 asks them to fail.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "tests/e2e/kdat/kdat_mount_fixture.h"
#include "tests/support/noise.h"

namespace kdat_e2e {
namespace {

// One mebibyte, 1 << 20 = 1048576 bytes; the sizes below add odd counts to multiples of it so that
// no file ends on a block boundary.
constexpr std::size_t MiB = std::size_t{1} << 20;
// Processes whose command line names `word`.
std::vector<pid_t> processesNaming(const std::string& word) {
    // Scans /proc and returns the id of every process whose command line contains `word` anywhere,
    // leaving out any whose command line also holds kFusermount; the tests use it to find the
    // mount's server by its mount point.
    std::vector<pid_t> found;
    for (const auto& item : fs::directory_iterator("/proc")) {
        const std::string name = item.path().filename().string();
        // Only all-digit names are process folders; entries such as "self" are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // The command line's arguments are separated by NUL bytes, so it is read in binary and
        // searched as one string.
        std::ifstream file(item.path() / "cmdline", std::ios::binary);
        const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (line.find(word) != std::string::npos && line.find(kFusermount) == std::string::npos)
            found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

std::string readWhole(const std::string& path) {
    return fixture::readFile(path);
}

// pread's outcome: the bytes, or the errno of a failed read.
struct Pread {
    std::string bytes;
    int error = 0;
};

// Opens the path afresh for every call, so each read is a separate open, read and close; on a
// failed open or read the bytes are empty and error holds errno, and a short read returns just the
// bytes that came, so callers check the size themselves.
Pread preadAt(const std::string& path, std::uint64_t offset, std::size_t length) {
    Pread result;
    const int fd = open(path.c_str(), O_RDONLY);
    // errno is taken here, before any other call can change it.
    if (fd < 0) return {{}, errno};
    result.bytes.resize(length);
    const ssize_t got = pread(fd, result.bytes.data(), length, static_cast<off_t>(offset));
    if (got < 0) {
        result.error = errno;
        result.bytes.clear();
    } else {
        result.bytes.resize(static_cast<std::size_t>(got));
    }
    close(fd);
    return result;
}

// Reading a file through the mount, in one pattern or another.
using ReadPattern = std::function<std::string(const std::string& path, std::size_t size)>;

std::string wholeAtOnce(const std::string& path, std::size_t) {
    return readWhole(path);
}

// Reads from the end of the file towards its start; the block of 65553 bytes is an odd size, so
// for 1060921 bytes the first read starts at 995368 and later starts do not fall on 64 KiB
// boundaries.
std::string backwardsInBlocks(const std::string& path, std::size_t size) {
    constexpr std::size_t kBlock = 65536 + 17;
    std::string bytes(size, '\0');
    for (std::size_t end = size; end > 0;) {
        const std::size_t start = end > kBlock ? end - kBlock : 0;
        const Pread read = preadAt(path, start, end - start);
        // A failed or short read returns a message in place of the bytes, which the caller's
        // comparison then shows.
        if (read.error != 0 || read.bytes.size() != end - start) return "short read at " + std::to_string(start);
        bytes.replace(start, end - start, read.bytes);
        end = start;
    }
    return bytes;
}

// The fixed seed gives the same 200 reads on every run; size must not be zero, because the offset
// is taken modulo it.
std::string randomPreads(const std::string& path, std::size_t size) {
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    std::vector<bool> seen(size, false);
    for (int i = 0; i < 200; ++i) {
        const std::size_t start = random() % size;
        // Lengths run from 1 to 100000 and are cut at the end of the file: a start 10 bytes before
        // the end reads 10 bytes.
        const std::size_t length = std::min<std::size_t>(1 + random() % 100000, size - start);
        const Pread read = preadAt(path, start, length);
        if (read.error != 0 || read.bytes.size() != length) return "short read at " + std::to_string(start);
        bytes.replace(start, length, read.bytes);
        for (std::size_t at = start; at < start + length; ++at) seen[at] = true;
    }
    // What no random read covered is read in order, so the whole file is compared.
    for (std::size_t at = 0; at < size; ++at)
        if (!seen[at]) bytes[at] = preadAt(path, at, 1).bytes.at(0);
    // With every byte set either by a random read or by the one-byte reads, the result can be
    // compared to the whole entry.
    return bytes;
}

// Reads at the end, one past it and 5 MiB past it must succeed with no bytes; the returned string
// is zeros except for its last 1000 bytes, which is why the caller compares only those.
std::string pastTheEnd(const std::string& path, std::size_t size) {
    for (const std::uint64_t offset : {std::uint64_t{size}, std::uint64_t{size} + 1, std::uint64_t{size} + 5 * MiB}) {
        const Pread read = preadAt(path, offset, 4096);
        if (read.error != 0 || !read.bytes.empty()) return "bytes past the end at " + std::to_string(offset);
    }
    // The last bytes, asked for with more.
    const std::size_t tail = std::min<std::size_t>(size, 1000);
    const Pread last = preadAt(path, size - tail, 100000);
    return std::string(size - tail, '\0') + last.bytes;
}

// Eight threads read at once; the result is right only if every thread's every read succeeds.
std::string concurrentReaders(const std::string& path, std::size_t size) {
    constexpr int kThreads = 8;
    std::string bytes(size, '\0');
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    // Each thread reads the whole file in its own order of blocks; each writes its own share of the result.
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            constexpr std::size_t kBlock = 40000;
            // Blocks are counted rounding up: 1060921 bytes make 27 blocks of 40000, the last one
            // 20921 bytes long.
            const std::size_t blocks = (size + kBlock - 1) / kBlock;
            for (std::size_t i = 0; i < blocks; ++i) {
                // Each thread visits every block only while the block count is no multiple of 7;
                // with 27 and 53 blocks it holds. For thread 1, block 3 comes first, then block
                // 10.
                const std::size_t block = (i * 7 + static_cast<std::size_t>(t) * 3) % blocks;
                const std::size_t start = block * kBlock;
                const std::size_t length = std::min(kBlock, size - start);
                const Pread read = preadAt(path, start, length);
                // A failed read in any thread makes the whole result a failure message.
                if (read.error != 0 || read.bytes.size() != length) failed = true;
                // Into the thread's own blocks only, never through the string's length.
                else if (static_cast<int>(block % kThreads) == t) std::memcpy(bytes.data() + start, read.bytes.data(), length);
            }
        });
    }
    // All threads are joined before the result is read, so every copy into it has finished.
    for (std::thread& thread : threads) thread.join();
    return failed ? std::string("a thread's read failed") : bytes;
}

Entry compressed(const std::string& name, const std::string& content) {
    return Entry(name, content, true);
}

// The entry is made from size bytes, then its payload is replaced with bytes that do not inflate,
// so reading it must fail.
Entry corrupt(const std::string& name, std::size_t size) {
    Entry entry(name, std::string(size, 'x'), true);
    entry.payload = "this is no zlib stream at all";
    return entry;
}

std::string text(std::size_t length) {
    std::string made;
    for (std::size_t line = 0; made.size() < length; ++line) made += "line " + std::to_string(line) + " of the text\n";
    made.resize(length);
    return made;
}

// Built once and shared by every test that uses it: both separators, empty stored and compressed
// entries, entries above 3 MiB, and names with bytes outside ASCII.
const std::vector<Entry>& everyKindOfEntry() {
    static const std::vector<Entry> entries = {
        {"readme.txt", "hello\n"},
        compressed("data\\maps\\one.map", text(200000)),
        {"data\\maps\\empty.bin", ""},
        compressed("data\\empty.z", ""),
        compressed("data\\large\\text.txt", text(5 * MiB + 3)),
        {"data\\large\\noise.bin", fixture::noise(3 * MiB + 11, 5)},
        {"caf\xE9\\men\xFC.txt", "non-UTF-8 names\n"},
        compressed("data/sounds/hit.wav", fixture::noise(70000, 9)),
    };
    return entries;
}

TEST_F(KdatMount, TheMountedTreeIsWhatExtractWritesWithOrWithoutNameConversion) {
    const std::string archive = writeArchive(everyKindOfEntry());
    // Runs twice, once with names as stored and once converted, passing the same options to
    // extract and to mount.
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--name-encoding", "CP1252"}}) {
        SCOPED_TRACE(options.empty() ? "names as stored" : "names from CP1252");
        // The output of the previous pass is removed, so its names cannot make the comparison pass
        // or fail.
        fs::remove_all(pathOf("out"));
        std::vector<std::string> extract = {"extract", "-q", "-C", "out"};
        extract.insert(extract.end(), options.begin(), options.end());
        extract.push_back(archive);
        const RunResult extracted = kdat(extract);
        ASSERT_EQ(extracted.status, 0) << describe(extracted);
        const auto serving = mount(archive, options);
        // diff -r ends with status 0 only when both trees hold the same names and the same bytes.
        const RunResult compared = fixture::runProgram("/usr/bin/diff", {"-r", pathOf("out"), mountPoint_});
        EXPECT_EQ(compared.status, 0) << describe(compared);
        EXPECT_EQ(serving->finish(), 0);
        // Any line of the server's standard error is a failure here.
        EXPECT_TRUE(errorLines().empty()) << fixture::readFile(pathOf("mount.err"));
    }
}

TEST_F(KdatMount, FilesAndFoldersAreReadOnlyOwnedByTheMountingUserAndDatedLikeTheArchive) {
    const std::string archive = writeArchive({{"folder\\file.txt", "12345"}});
    struct stat archiveStatus = {};
    ASSERT_EQ(stat(pathOf(archive).c_str(), &archiveStatus), 0);
    const auto serving = mount(archive);
    // The folder must be 0555 with size 0, the file 0444 with its 5 bytes, both owned by the
    // test's user and group.
    for (const auto& [path, mode, size] : {std::tuple{"folder", S_IFDIR | 0555, 0}, {"folder/file.txt", S_IFREG | 0444, 5}}) {
        struct stat status = {};
        ASSERT_EQ(stat(mounted(path).c_str(), &status), 0) << path;
        EXPECT_EQ(status.st_mode, static_cast<mode_t>(mode)) << path;
        EXPECT_EQ(status.st_size, size) << path;
        EXPECT_EQ(status.st_uid, getuid()) << path;
        EXPECT_EQ(status.st_gid, getgid()) << path;
        // Seconds and nanoseconds of the modification time must both match the archive's.
        EXPECT_EQ(status.st_mtim.tv_sec, archiveStatus.st_mtim.tv_sec) << path;
        EXPECT_EQ(status.st_mtim.tv_nsec, archiveStatus.st_mtim.tv_nsec) << path;
    }
    // errno is cleared first so that a value left from an earlier call cannot satisfy the EROFS
    // check.
    errno = 0;
    EXPECT_LT(open(mounted("folder/file.txt").c_str(), O_WRONLY), 0);
    EXPECT_EQ(errno, EROFS);
    EXPECT_NE(mkdir(mounted("new").c_str(), 0755), 0);
    // Names are looked up exactly: a different case finds nothing.
    EXPECT_FALSE(fs::exists(mounted("FOLDER/file.txt")));
}

TEST_F(KdatMount, EveryReadPatternGivesTheEntrysBytes) {
    const std::string stored = fixture::noise(MiB + 12345, 3);
    const std::string deflated = text(2 * MiB + 777);
    const std::string archive = writeArchive({{"stored.bin", stored}, compressed("deflated.txt", deflated)});
    const auto serving = mount(archive);
    const std::vector<std::pair<const char*, ReadPattern>> patterns = {
        {"whole", wholeAtOnce},
        {"backwards in blocks", backwardsInBlocks},
        {"random preads", randomPreads},
        {"past the end", pastTheEnd},
        {"concurrent readers", concurrentReaders},
    };
    // Each of the five patterns is run on the stored and on the compressed entry.
    for (const auto& [file, bytes] : {std::pair{"stored.bin", &stored}, {"deflated.txt", &deflated}}) {
        for (const auto& [pattern, read] : patterns) {
            const std::string got = read(mounted(file), bytes->size());
            // pastTheEnd fills all but the last 1000 bytes with zeros, so only those are compared;
            // both files are far longer than 1000 bytes.
            if (std::string(pattern) == "past the end")
                EXPECT_EQ(got.substr(got.size() - 1000), bytes->substr(bytes->size() - 1000)) << file << ", " << pattern;
            else
                EXPECT_TRUE(got == *bytes) << file << ", " << pattern << ": " << got.substr(0, 80);
        }
    }
    EXPECT_EQ(serving->finish(), 0);
    EXPECT_EQ(fixture::readFile(pathOf("mount.err")), "");
}

TEST_F(KdatMount, ProcessesReadTheSameFilesAtOnce) {
    const std::string content = text(3 * MiB);
    const std::string archive = writeArchive({compressed("a.txt", content), compressed("b.txt", content)});
    const auto serving = mount(archive);
    std::vector<pid_t> readers;
    for (int i = 0; i < 4; ++i) {
        // Four child processes: odd ones read a.txt whole and b.txt backwards, even ones the other
        // way round, so both files are read whole and backwards at the same time.
        const pid_t reader = fork();
        if (reader == 0) {
            const bool same = readWhole(mounted(i % 2 ? "a.txt" : "b.txt")) == content &&
                              backwardsInBlocks(mounted(i % 2 ? "b.txt" : "a.txt"), content.size()) == content;
            // _exit ends the child at once, without running the exit handlers of the test process
            // it was copied from.
            _exit(same ? 0 : 1);
        }
        readers.push_back(reader);
    }
    for (const pid_t reader : readers) {
        int status = -1;
        // Each child is waited for, and passes only with exit status 0.
        waitpid(reader, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(serving->finish(), 0);
    EXPECT_EQ(fixture::readFile(pathOf("mount.err")), "");
}

TEST_F(KdatMount, EntriesExtractionRefusesAreLeftOutAndRepeatedNamesShownOnceEachToldOnce) {
    const std::string archive = writeArchive({
        {"Dir\\File.txt", "first"},
        {"..\\evil.txt", "outside"},
        {"dir\\file.TXT", "second"},
        {"Dir\\File.txt\\under", "under a file"},
        {"sub\\", "a folder's name"},
        {"DIR", "a file where a folder is"},
        {"DIR\\FILE.txt", "last"},
        {"kept.txt", "kept"},
    });
    const auto serving = mount(archive);
    // Of eight entries only the folder, its one file and kept.txt are shown: the repeated name
    // keeps the first entry's spelling and the last entry's bytes.
    EXPECT_EQ(tree({}, "mnt"), (std::map<std::string, std::string>{
                                   {"Dir", kFolder}, {"Dir/File.txt", "last"}, {"kept.txt", "kept"}}));
    // "dir" from entry #3 is no second folder, and lookup does not fold case to find Dir.
    EXPECT_FALSE(fs::exists(mounted("dir")));
    EXPECT_EQ(readWhole(mounted("Dir/File.txt")), "last");
    EXPECT_EQ(serving->finish(), 0);
    // Each problem is one line, and the three entries of one name share a single line.
    EXPECT_EQ(errorLines(), (std::vector<std::string>{
                                "kdat: test.dat: entries #1, #3 and #7 have the same name as Windows compares names: "
                                "Dir\\File.txt; the last one is shown",
                                "kdat: test.dat: #2 ..\\evil.txt: unsafe name",
                                "kdat: test.dat: #4 Dir\\File.txt\\under: not a folder in the way: Dir/File.txt",
                                "kdat: test.dat: #5 sub\\: name ends with a folder separator",
                                "kdat: test.dat: #6 DIR: not a file in the way: DIR",
                            }));
}

TEST_F(KdatMount, ACorruptEntryGivesAnInputErrorToldOnceAndTheRestReads) {
    const std::string archive =
        writeArchive({{"good.txt", "good"}, corrupt("bad.bin", 100000), compressed("also.txt", text(300000))});
    // test's one error line about the broken entry is the line the mount must give, so the wording
    // is not fixed here.
    const RunResult tested = kdat({"test", "-q", archive});
    ASSERT_EQ(linesOf(tested.err).size(), 1u) << describe(tested);
    const auto serving = mount(archive);
    // Three reads of the broken entry each fail with EIO, yet it is told only once, as the
    // comparison at the end checks.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Pread read = preadAt(mounted("bad.bin"), 0, 4096);
        EXPECT_EQ(read.error, EIO);
    }
    EXPECT_EQ(readWhole(mounted("good.txt")), "good");
    EXPECT_EQ(readWhole(mounted("also.txt")), text(300000));
    EXPECT_EQ(serving->finish(), 0);
    EXPECT_EQ(errorLines(), linesOf(tested.err));
}

// Reading the first file has the next ones inflated ahead; the broken one
// among them is told only when it is read, once however often.
TEST_F(KdatMount, FilesReadInOrderReadExactlyAndABrokenOneAmongThemIsToldWhenReadOnce) {
    std::vector<Entry> entries;
    for (int n = 0; n < 12; ++n) {
        const std::string name = "set\\" + std::to_string(10 + n) + ".txt";
        // Twelve entries set\10 to set\21 keep two-digit names in order; n == 5, set\15.txt, is
        // the broken one.
        entries.push_back(n == 5 ? corrupt(name, 40000) : compressed(name, text(40000 + n)));
    }
    const std::string archive = writeArchive(entries);
    const RunResult tested = kdat({"test", "-q", archive});
    ASSERT_EQ(linesOf(tested.err).size(), 1u) << describe(tested);
    const auto serving = mount(archive);
    EXPECT_EQ(readWhole(mounted("set/10.txt")), text(40000));
    // The pause gives the server time to read ahead, so that a line told before the read would be
    // in the file by now.
    std::this_thread::sleep_for(300ms);
    // front() is evaluated only when the check fails, that is when there are lines.
    EXPECT_TRUE(errorLines().empty()) << "told before it was read: " << errorLines().front();
    for (int n = 1; n < 12; ++n) {
        const std::string path = mounted("set/" + std::to_string(10 + n) + ".txt");
        if (n == 5) {
            EXPECT_EQ(preadAt(path, 0, 4096).error, EIO);
            EXPECT_EQ(preadAt(path, 0, 4096).error, EIO);
            continue;
        }
        EXPECT_EQ(readWhole(path), text(40000 + static_cast<std::size_t>(n))) << path;
    }
    EXPECT_EQ(serving->finish(), 0);
    EXPECT_EQ(errorLines(), linesOf(tested.err));
}

// The file read before the change is the last in the walk, so that nothing
// is read ahead into the kernel's cache, and the reads here reach the mount:
// every one fails, told once, until the archive, whole again with bytes
// appended, is served anew, standing still.
TEST_F(KdatMount, AnArchiveChangedUnderTheMountGivesInputErrorsUntilServedAnew) {
    const std::string archive =
        writeArchive({{"second.txt", "second"}, compressed("third.txt", text(50000)), {"was-read.txt", "first"}});
    const auto serving = mount(archive);
    EXPECT_EQ(readWhole(mounted("was-read.txt")), "first");
    {
        // The stream is closed at the end of this block, so the appended bytes are in the archive
        // before the next reads.
        std::ofstream appended(pathOf(archive), std::ios::binary | std::ios::app);
        appended << "more bytes";
    }
    EXPECT_EQ(preadAt(mounted("second.txt"), 0, 100).error, EIO);
    EXPECT_EQ(preadAt(mounted("third.txt"), 0, 100).error, EIO);
    EXPECT_EQ(preadAt(mounted("second.txt"), 0, 100).error, EIO);
    // Tries for up to 3 seconds until the archive is served anew and the entry reads its bytes
    // again.
    EXPECT_TRUE(eventually([&] { return preadAt(mounted("second.txt"), 0, 100).bytes == "second"; }, 3s));
    EXPECT_EQ(readWhole(mounted("third.txt")), text(50000));
    EXPECT_EQ(serving->finish(), 0);
    EXPECT_EQ(errorLines(),
              (std::vector<std::string>{"kdat: test.dat: being rewritten in place; its files read no more until it is whole",
                                        "kdat: test.dat: replaced; the mount serves the new archive"}));
}

// Every case, in the background and in the foreground, must end with status 2 and exactly one
// line, and leave nothing mounted.
TEST_F(KdatMount, ProblemsBeforeMountingEndWithStatusTwoAndMountNothing) {
    const std::string archive = writeArchive({{"a.txt", "a"}});
    writeBytes("something", "full/thing");
    writeBytes("a file", "plain");
    makeMountPoint("empty");
    // The line for a missing archive is taken from what list says about it, so the test does not
    // fix that wording.
    const RunResult listed = kdat({"list", "missing.dat"});
    struct Case {
        std::vector<std::string> arguments;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{"missing.dat", "empty"}, linesOf(listed.err).at(0)},
        {{archive, "nowhere"}, "kdat: nowhere: cannot mount: no such folder"},
        {{archive, "full"}, "kdat: full: cannot mount: the folder is not empty"},
        {{archive, "plain"}, "kdat: plain: cannot mount: not a folder"},
        {{archive, "missing.dat", "empty"}, linesOf(listed.err).at(0)},
        {{"empty"}, "kdat: missing operand LAYER; usage: kdat mount [-f|--foreground] [-q|--quiet] "
                    "[--name-encoding ENC] [--cache-size MiB] [--layers FILE] [--first-wins] LAYER... MOUNTPOINT, "
                    "or kdat mount -u|--unmount MOUNTPOINT"},
    };
    for (const bool foreground : {false, true}) {
        for (const Case& c : cases) {
            std::vector<std::string> arguments = {"mount"};
            if (foreground) arguments.push_back("-f");
            arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
            const RunResult run = kdat(arguments);
            EXPECT_EQ(run.status, 2) << describe(run);
            EXPECT_EQ(linesOf(run.err), std::vector<std::string>{c.line}) << describe(run);
        }
    }
    EXPECT_FALSE(isMounted(fs::canonical(pathOf("empty")).string()));
}

TEST_F(KdatMount, InTheBackgroundItReturnsOnceTheMountIsReadyAndEndsWhenUnmounted) {
    const std::string archive = writeArchive({compressed("inside\\file.txt", text(100000)), corrupt("bad", 10)});
    mountPoint_ = makeMountPoint();
    // Standard error into a file: the server keeps it, and a pipe would stay open as long as it serves.
    const RunResult started = fixture::runProgram(
        "/bin/sh", {"-c", "exec \"$0\" mount \"$1\" \"$2\" 2>mount.err", fixture::kdatPath(), archive, mountPoint_},
        {.workFolder = pathOf("")});
    // The deleter runs only for a non-null pointer, so a dummy 1 is held; at scope end it unmounts
    // whatever is still mounted, also after a failed ASSERT.
    const auto cleanUp = std::unique_ptr<void, std::function<void(void*)>>(reinterpret_cast<void*>(1), [&](void*) {
        if (isMounted(mountPoint_)) unmount(mountPoint_);
    });
    ASSERT_EQ(started.status, 0) << describe(started) << fixture::readFile(pathOf("mount.err"));
    EXPECT_TRUE(isMounted(mountPoint_));
    EXPECT_EQ(readWhole(mounted("inside/file.txt")), text(100000));
    // The server's lines still reach the standard error kdat was started with.
    EXPECT_EQ(preadAt(mounted("bad"), 0, 10).error, EIO);
    EXPECT_TRUE(eventually([&] { return !errorLines().empty(); })) << "no line about the broken entry";
    // The server is found by its command line, which names the mount point.
    ASSERT_FALSE(processesNaming(mountPoint_).empty());
    EXPECT_EQ(unmount(mountPoint_).status, 0);
    // Unmounting alone must end the server.
    EXPECT_TRUE(eventually([&] { return processesNaming(mountPoint_).empty(); })) << "the server did not end";
    EXPECT_FALSE(isMounted(mountPoint_));
}

TEST_F(KdatMount, InTheForegroundAnInterruptionUnmountsAndEndsWithStatusZero) {
    const std::string archive = writeArchive({{"a.txt", "a"}});
    // Runs once for SIGINT and once for SIGTERM, each with a fresh foreground mount.
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        const auto serving = mount(archive);
        EXPECT_EQ(readWhole(mounted("a.txt")), "a");
        kill(serving->pid(), signal);
        // The server must unmount and end with status 0 on the signal, with no process left naming
        // the mount point.
        EXPECT_EQ(serving->wait(), 0);
        EXPECT_FALSE(isMounted(mountPoint_));
        EXPECT_TRUE(processesNaming(mountPoint_).empty());
    }
}

// In the background the server serves from the root folder: a mount point
// given relative, as the README's examples give it, is unmounted all the
// same when a signal ends the server, and nothing is left mounted.
TEST_F(KdatMount, InTheBackgroundASignalUnmountsAMountPointGivenRelative) {
    writeArchive({{"a.txt", "a"}}, {}, "signalled.dat");
    mountPoint_ = makeMountPoint("signalled-mnt");
    // As above, a dummy non-null pointer makes the deleter unmount at scope end whatever happened.
    const auto cleanUp = std::unique_ptr<void, std::function<void(void*)>>(reinterpret_cast<void*>(1), [&](void*) {
        if (isMounted(mountPoint_)) unmount(mountPoint_);
    });
    // Three runs, for SIGTERM, SIGINT and SIGHUP, each starting a new background server on the
    // same relative names.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        // Standard error into a file: the server keeps it, and a pipe would stay open as long as it serves.
        const RunResult started = fixture::runProgram(
            "/bin/sh", {"-c", "exec \"$0\" mount -q signalled.dat signalled-mnt 2>>mount.err", fixture::kdatPath()},
            {.workFolder = pathOf("")});
        ASSERT_EQ(started.status, 0) << describe(started) << fixture::readFile(pathOf("mount.err"));
        EXPECT_EQ(readWhole(mounted("a.txt")), "a");
        // Exactly one process, the server, must name the mount point.
        const std::vector<pid_t> servers = processesNaming("signalled-mnt");
        ASSERT_EQ(servers.size(), 1u);
        kill(servers.front(), signal);
        EXPECT_TRUE(eventually([&] { return processesNaming("signalled-mnt").empty(); })) << "the server did not end";
        EXPECT_FALSE(isMounted(mountPoint_));
    }
    // With -q, all three runs together write nothing to standard error.
    EXPECT_EQ(fixture::readFile(pathOf("mount.err")), "");
}

}  // namespace
}  // namespace kdat_e2e
