// kdat mount of a stack of layers, mounting for real: which layer wins each
// name, clashes of case and separator, a file over a folder and a folder
// over a file, folder layers read through from the folder, --layers FILE,
// what one layer leaves out or repeats told once; and the stack followed as
// its layers change.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>

#include "tests/e2e/kdat/kdat_mount_fixture.h"

namespace kdat_e2e {
namespace {

using Tree = std::map<std::string, std::string>;

// Within the second a change is promised in, with room for a loaded machine.
constexpr auto kWithin = 3s;

struct LayerFile {
    std::string layer;  // an archive's name, ending ".dat", or a folder's
    std::string name;   // as the archive stores it, or the folder's file below it
    std::string bytes;
};

class MountStack : public KdatMount {
protected:
    // `arguments` end with the mount point's operand, which is "mnt".
    std::unique_ptr<ServingKdat> mountLayers(std::vector<std::string> arguments) {
        arguments.pop_back();
        const std::string last = arguments.back();
        arguments.pop_back();
        return mount(last, arguments);
    }

    // The mounted tree; nothing while a file it lists cannot be read, as a
    // folder layer's file removed is, until the mount has seen it go.
    Tree mountedTree() const {
        try {
            return tree({}, "mnt");
        } catch (const std::exception&) {
            return {};
        }
    }

    void writeLayers(const std::vector<LayerFile>& files) {
        std::map<std::string, std::vector<Entry>> archives;
        for (const LayerFile& file : files) {
            if (file.layer.ends_with(".dat"))
                archives[file.layer].push_back({file.name, file.bytes});
            else
                writeTree(file.layer, {{file.name, file.bytes}});
        }
        for (const auto& [name, entries] : archives) writeArchive(entries, {}, name);
    }
};

struct StackCase {
    const char* what;
    std::vector<LayerFile> files;
    std::vector<std::string> arguments;
    Tree shown;
    std::vector<std::string> lines = {};
};

const StackCase kCases[] = {
    {"the later layer wins, spelled as it spells the name",
     {{"base.dat", "a.txt", "base a"}, {"base.dat", "common\\x.txt", "base x"}, {"mod.dat", "A.TXT", "mod a"},
      {"mod.dat", "common\\y.txt", "mod y"}},
     {"base.dat", "mod.dat", "mnt"},
     {{"A.TXT", "mod a"}, {"common", kFolder}, {"common/x.txt", "base x"}, {"common/y.txt", "mod y"}}},
    {"--first-wins",
     {{"base.dat", "a.txt", "base a"}, {"mod.dat", "A.TXT", "mod a"}, {"mod.dat", "b.txt", "mod b"}},
     {"--first-wins", "base.dat", "mod.dat", "mnt"},
     {{"a.txt", "base a"}, {"b.txt", "mod b"}}},
    {"case and separators clash across layers",
     {{"base.dat", "Data\\Sub\\f.txt", "base"}, {"base.dat", "Data\\other.txt", "other"},
      {"mod.dat", "data/SUB/F.TXT", "mod"}},
     {"base.dat", "mod.dat", "mnt"},
     {{"data", kFolder}, {"data/SUB", kFolder}, {"data/SUB/F.TXT", "mod"}, {"data/other.txt", "other"}}},
    {"a file over a folder hides all it holds",
     {{"base.dat", "maps\\one.map", "1"}, {"base.dat", "maps\\two.map", "2"}, {"mod.dat", "MAPS", "a file"}},
     {"base.dat", "mod.dat", "mnt"},
     {{"MAPS", "a file"}}},
    {"a folder over a file",
     {{"base.dat", "maps", "a file"}, {"mod.dat", "maps\\one.map", "1"}},
     {"base.dat", "mod.dat", "mnt"},
     {{"maps", kFolder}, {"maps/one.map", "1"}}},
    {"a folder layer on top",
     {{"base.dat", "a.txt", "base a"}, {"base.dat", "dir\\b.txt", "base b"}, {"work", "A.txt", "work a"},
      {"work", "dir/c.txt", "work c"}},
     {"base.dat", "work", "mnt"},
     {{"A.txt", "work a"}, {"dir", kFolder}, {"dir/b.txt", "base b"}, {"dir/c.txt", "work c"}}},
    {"a folder layer alone",
     {{"work", "x/y.txt", "y"}},
     {"work", "mnt"},
     {{"x", kFolder}, {"x/y.txt", "y"}}},
    {"--layers FILE, then the operands",
     {{"base.dat", "a.txt", "base a"}, {"mod.dat", "a.txt", "mod a"}, {"top.dat", "t.txt", "top"}},
     {"--layers", "list.txt", "top.dat", "mnt"},
     {{"a.txt", "mod a"}, {"t.txt", "top"}}},
    {"a refused name and a repeated one inside a layer, told once with the layer's path",
     {{"base.dat", "..\\evil.txt", "outside"}, {"base.dat", "twice.txt", "first"}, {"base.dat", "TWICE.txt", "last"},
      {"mod.dat", "m.txt", "m"}},
     {"base.dat", "mod.dat", "mnt"},
     {{"m.txt", "m"}, {"twice.txt", "last"}},
     {"kdat: base.dat: #1 ..\\evil.txt: unsafe name",
      "kdat: base.dat: entries #2 and #3 have the same name as Windows compares names: twice.txt; the last one is shown"}},
};

TEST_F(MountStack, EachNameShowsTheWinnersFileOrFolder) {
    for (const StackCase& c : kCases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(pathOf(""));
        fs::create_directories(pathOf(""));
        writeLayers(c.files);
        writeBytes("# the game's own, then the patch\nbase.dat\n\nmod.dat\n", "list.txt");
        const auto serving = mountLayers(c.arguments);
        EXPECT_EQ(tree({}, "mnt"), c.shown);
        EXPECT_EQ(serving->finish(), 0);
        EXPECT_EQ(errorLines(), c.lines);
    }
}

// Read through: a file of the folder changed, added or removed shows within
// a second; one open before the change reads the folder's file as it is.
TEST_F(MountStack, AFolderLayerIsReadThroughAndFollowed) {
    writeArchive({{"a.txt", "base a"}, {"b.txt", "base b"}}, {}, "base.dat");
    writeTree("work", {{"a.txt", "work a"}, {"gone.txt", "gone"}});
    const auto serving = mountLayers({"base.dat", "work", "mnt"});
    EXPECT_EQ(tree({}, "mnt"), (Tree{{"a.txt", "work a"}, {"b.txt", "base b"}, {"gone.txt", "gone"}}));
    struct stat host = {}, shown = {};
    ASSERT_EQ(stat(pathOf("work/a.txt").c_str(), &host), 0);
    ASSERT_EQ(stat(mounted("a.txt").c_str(), &shown), 0);
    EXPECT_EQ(shown.st_mtim.tv_sec, host.st_mtim.tv_sec);
    EXPECT_EQ(shown.st_mtim.tv_nsec, host.st_mtim.tv_nsec);

    writeTree("work", {{"a.txt", "work a, edited"}, {"b.txt", "work b"}});
    fs::remove(pathOf("work/gone.txt"));
    const Tree after = {{"a.txt", "work a, edited"}, {"b.txt", "work b"}};
    EXPECT_TRUE(eventually([&] { return mountedTree() == after; }, kWithin));
    EXPECT_EQ(serving->finish(), 0);
    EXPECT_TRUE(errorLines().empty()) << fixture::readFile(pathOf("mount.err"));
}

// `update` of the top layer: its new bytes read through a fresh open, the
// layer below unchanged, one line naming the layer; a file held open keeps
// its bytes.
TEST_F(MountStack, AnUpdatedLayerIsServedWithinASecond) {
    writeArchive({{"a.txt", "base a"}, {"b.txt", "base b"}}, {}, "base.dat");
    writeArchive({{"a.txt", "mod a"}}, {}, "mod.dat");
    const auto serving = mountLayers({"base.dat", "mod.dat", "mnt"});
    EXPECT_EQ(tree({}, "mnt"), (Tree{{"a.txt", "mod a"}, {"b.txt", "base b"}}));
    const int held = open(mounted("a.txt").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    writeTree("work", {{"a.txt", "mod a, updated"}, {"B.TXT", "mod b"}});
    const RunResult updated = kdat({"update", "-q", "mod.dat", "work"});
    ASSERT_EQ(updated.status, 0) << describe(updated);
    const Tree after = {{"B.TXT", "mod b"}, {"a.txt", "mod a, updated"}};
    EXPECT_TRUE(eventually([&] { return tree({}, "mnt") == after; }, kWithin));
    std::string bytes(100, '\0');
    bytes.resize(static_cast<std::size_t>(std::max<ssize_t>(0, pread(held, bytes.data(), bytes.size(), 0))));
    EXPECT_EQ(bytes, "mod a");
    close(held);
    EXPECT_EQ(serving->finish(), 0);
    EXPECT_EQ(errorLines(), std::vector<std::string>{"kdat: mod.dat: replaced; the mount serves the new archive"});
}

// In the background the server runs from the root folder: layers given by
// relative paths are read, followed and opened again all the same.
TEST_F(MountStack, LayersGivenRelativeAreFollowedInTheBackground) {
    writeArchive({{"a.txt", "base a"}}, {}, "base.dat");
    writeTree("work", {{"w.txt", "work"}});
    mountPoint_ = makeMountPoint();
    // Standard error into a file: the server keeps it, and a pipe would stay open as long as it serves.
    const RunResult started = fixture::runProgram(
        "/bin/sh", {"-c", "exec \"$0\" mount -q base.dat work mnt 2>mount.err", fixture::kdatPath()},
        {.workFolder = pathOf("")});
    const auto cleanUp = std::unique_ptr<void, std::function<void(void*)>>(reinterpret_cast<void*>(1), [&](void*) {
        if (isMounted(mountPoint_)) unmount(mountPoint_);
    });
    ASSERT_EQ(started.status, 0) << describe(started) << fixture::readFile(pathOf("mount.err"));
    EXPECT_EQ(mountedTree(), (Tree{{"a.txt", "base a"}, {"w.txt", "work"}}));
    writeTree("new", {{"a.txt", "base a, updated"}});
    const RunResult updated = kdat({"update", "-q", "base.dat", "new"});
    ASSERT_EQ(updated.status, 0) << describe(updated);
    writeTree("work", {{"w.txt", "work, edited"}});
    const Tree after = {{"a.txt", "base a, updated"}, {"w.txt", "work, edited"}};
    EXPECT_TRUE(eventually([&] { return mountedTree() == after; }, kWithin)) << fixture::readFile(pathOf("mount.err"));
    EXPECT_EQ(unmount(mountPoint_).status, 0);
    EXPECT_EQ(errorLines(), std::vector<std::string>{"kdat: base.dat: replaced; the mount serves the new archive"});
}

}  // namespace
}  // namespace kdat_e2e
