/*
 * Tests LayerStack, which merges archive and folder layers into one view. For each name, compared
 * without regard to case, one layer wins by StackOrder, and the copies it hides are reported as
 * clashes. A file and a folder of one name clash too, the winner hiding all the loser holds. Each
 * case's layers are made as layer1, layer2 and so on in a scratch folder, opened with openLayer,
 * and rendered as strings. Contents "L.i" (layer from 1, entry index) let a shown file name its
 * source.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "layering/layer_stack.h"
#include "tests/support/fixture_archive.h"
#include "tests/support/test_files.h"

namespace {

// A layer to make: an archive of these entries, or a folder of these files
// (names with '/' between folders).
struct LayerToMake {
    std::vector<std::string> names;
    bool folder = false;
};

struct StackCase {
    const char* what;
    std::vector<LayerToMake> layers;  // in load order
    StackOrder order;
    // Each file shown: its name, then "<-" and the layer (from 1) and the
    // entry's content or the folder file's content.
    std::vector<std::string> files;
    // Each clash: "name: W over H1, H2", layers by number from 1, a folder marked with '/'.
    std::vector<std::string> clashes;
};

class LayerStackTest : public ::testing::TestWithParam<StackCase> {
protected:
    // openLayer decides from what is on disk whether a path is an archive or a folder layer; each
    // must open.
    LayerStack stackOf(const std::vector<LayerToMake>& layersToMake, StackOrder order) {
        std::vector<std::unique_ptr<StackLayer>> layers;
        for (std::size_t n = 0; n < layersToMake.size(); ++n) {
            const std::string path = folder_.pathOf("layer" + std::to_string(n + 1));
            layersToMake[n].folder ? makeFolder(path, layersToMake[n].names, n) : makeArchive(path, layersToMake[n].names, n);
            LayerOpening opening = openLayer(path, EntryNames());
            EXPECT_TRUE(opening.layer) << path;
            layers.push_back(std::move(opening.layer));
        }
        return LayerStack(std::move(layers), order, platform::NameForm::native);
    }

    // Layer index 1 and entry 2 give "2.2", the same text whether written into an archive or a
    // folder file.
    static std::string contentOf(std::size_t layer, std::size_t index) {
        return std::to_string(layer + 1) + "." + std::to_string(index);
    }

    static void makeArchive(const std::string& path, const std::vector<std::string>& names, std::size_t layer) {
        std::vector<fixture::Entry> entries;
        for (std::size_t i = 0; i < names.size(); ++i) entries.emplace_back(names[i], contentOf(layer, i));
        fixture::writeFile(path, fixture::buildArchive(entries));
    }

    static void makeFolder(const std::string& path, const std::vector<std::string>& names, std::size_t layer) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::filesystem::path file = std::filesystem::path(path) / names[i];
            std::filesystem::create_directories(file.parent_path());
            fixture::writeFile(file.string(), contentOf(layer, i));
        }
    }

    static std::string contentShown(const LayerStack& stack, const StackFile& file) {
        const StackLayer& layer = stack.layer(file.from.layer);
        // A folder layer's file is read back from its host path.
        if (layer.kind() == LayerKind::folder) return fixture::readFile(layer.folderFileAt(file.from.node).hostPath);
        const DirectoryEntry& entry = layer.entryAt(file.from.node);
        // An archive entry's index is its distance from the start of the entries array, which
        // rebuilds the same "L.i" that was written.
        return std::to_string(file.from.layer + 1) + "." +
               std::to_string(&entry - layer.archive()->entries.get());
    }

    static std::string layerShown(const LayerStack& stack, const LayerNode& node) {
        // A '/' marks a node that is a folder in that layer.
        return std::to_string(node.layer + 1) + (stack.isFolder(node) ? "/" : "");
    }

    fixture::ScratchFolder folder_{"layer-stack"};
};

TEST_P(LayerStackTest, TheWinnerOfEachNameAndTheCopiesItHides) {
    const StackCase& given = GetParam();
    const LayerStack stack = stackOf(given.layers, given.order);
    std::vector<std::string> files;
    for (const StackFile& file : stack.files()) {
        files.push_back(file.name + " <- " + contentShown(stack, file));
        // The reported size must equal the content's length: "2.0" gives 3.
        EXPECT_EQ(file.size, contentShown(stack, file).size()) << file.name;
    }
    EXPECT_EQ(files, given.files) << given.what;
    std::vector<std::string> clashes;
    for (const StackClash& clash : stack.clashes()) {
        std::string shown = clash.name + ": " + layerShown(stack, clash.winner) + " over ";
        for (std::size_t i = 0; i < clash.hidden.size(); ++i)
            shown += (i > 0 ? ", " : "") + layerShown(stack, clash.hidden[i]);
        clashes.push_back(shown);
    }
    EXPECT_EQ(clashes, given.clashes) << given.what;
}

const StackCase kStackCases[] = {
    {"the later layer wins a name, spelled as it spells it, the folders merged",
     {{{"Config\\Keys.ini", "config\\a.txt", "base.txt"}}, {{"CONFIG/keys.INI", "config\\b.txt"}}},
     StackOrder::laterWins,
     {"CONFIG\\a.txt <- 1.1", "CONFIG\\b.txt <- 2.1", "CONFIG\\keys.INI <- 2.0", "base.txt <- 1.2"},
     {"CONFIG\\keys.INI: 2 over 1"}},
    {"the first layer wins with firstWins",
     {{{"Config\\Keys.ini", "config\\a.txt"}}, {{"CONFIG/keys.INI", "config\\b.txt"}}},
     StackOrder::firstWins,
     {"Config\\Keys.ini <- 1.0", "Config\\a.txt <- 1.1", "Config\\b.txt <- 2.1"},
     {"Config\\Keys.ini: 1 over 2"}},
    {"a file hides a folder of the same name below it, with all it holds",
     {{{"tex\\a.dds", "tex\\sub\\b.dds", "x.txt"}}, {{"TEX"}}},
     StackOrder::laterWins,
     {"TEX <- 2.0", "x.txt <- 1.2"},
     {"TEX: 2 over 1/"}},
    {"a folder hides a file of the same name below it",
     {{{"tex", "x.txt"}}, {{"tex\\a.dds"}}},
     StackOrder::laterWins,
     {"tex\\a.dds <- 2.0", "x.txt <- 1.1"},
     {"tex: 2/ over 1"}},
    {"a folder over a file over a folder shows only the top folder's files",
     {{{"x\\low.txt"}}, {{"x"}}, {{"x\\high.txt"}}},
     StackOrder::laterWins,
     {"x\\high.txt <- 3.0"},
     {"x: 3/ over 2, 1/"}},
    {"three layers hold one name: every hidden copy from the next in line down",
     {{{"a.txt"}}, {{"A.TXT"}}, {{"a.Txt", "b.txt"}}},
     StackOrder::laterWins,
     {"a.Txt <- 3.0", "b.txt <- 3.1"},
     {"a.Txt: 3 over 2, 1"}},
    {"a folder layer on top of archives, its files read from the folder",
     {{{"config\\keys.ini", "data\\one.bin"}}, {{"config/keys.ini", "new/n.txt"}, true}},
     StackOrder::laterWins,
     {"config\\keys.ini <- 2.0", "data\\one.bin <- 1.1", "new\\n.txt <- 2.1"},
     {"config\\keys.ini: 2 over 1"}},
    {"a layer's repeated name counts once, with its last bytes; its refused name is left out",
     {{{"a.txt", "A.TXT", "..\\evil.txt"}}, {{"b.txt"}}},
     StackOrder::laterWins,
     {"a.txt <- 1.1", "b.txt <- 2.0"},
     {}},
};

// Each case runs as its own test instance.
INSTANTIATE_TEST_SUITE_P(Stacks, LayerStackTest, ::testing::ValuesIn(kStackCases));

TEST(LayerOpening, AMissingOrForeignFileIsNoArchiveAndAFolderIsAFolderLayer) {
    fixture::ScratchFolder folder("layer-opening");
    // A missing file and a file of other bytes fail in different ways, while a folder opens as a
    // folder layer.
    EXPECT_EQ(openLayer(folder.pathOf("missing.dat"), EntryNames()).archiveFailure, ArchiveOpening::cannotOpen);
    fixture::writeFile(folder.pathOf("text.dat"), "not an archive at all");
    EXPECT_EQ(openLayer(folder.pathOf("text.dat"), EntryNames()).archiveFailure, ArchiveOpening::notDatFile);
    std::filesystem::create_directories(folder.pathOf("work"));
    const LayerOpening opened = openLayer(folder.pathOf("work"), EntryNames());
    ASSERT_TRUE(opened.layer);
    EXPECT_EQ(opened.layer->kind(), LayerKind::folder);
}

}  // namespace
