// What the tests of list --stack and extract --stack share: a stack's
// layers, archives and folders, written into the scratch folder, and the
// sets of layers whose winners both commands must agree on.
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/kdat/kdat_fixture.h"

namespace kdat_e2e {

// A layer: an archive of `entries`, or, with `folder`, a folder of `files`.
struct LayerToMake {
    std::string path;
    std::vector<Entry> entries;
    Files files;
    bool folder = false;
};

inline LayerToMake archiveLayer(std::string path, std::vector<Entry> entries) {
    return {std::move(path), std::move(entries), {}, false};
}
inline LayerToMake folderLayer(std::string path, Files files) {
    return {std::move(path), {}, std::move(files), true};
}

// A winner: its name as the stack spells it, its layer, its bytes.
struct Winner {
    std::string name;
    std::string layer;
    std::string bytes;
};

struct StackCase {
    std::string what;
    std::vector<LayerToMake> layers;
    std::vector<std::string> options;  // before the layers' paths
    std::vector<Winner> winners;       // in the stack's order
};

// A compressed copy, so that both kinds of entry are read.
inline Entry packed(std::string name, std::string content) {
    return Entry(std::move(name), std::move(content), true);
}

inline const std::vector<StackCase>& stackCases() {
    static const std::vector<StackCase> cases = {
        {"the later layer wins",
         {archiveLayer("base.dat", {Entry("a.txt", "base a"), Entry("b.txt", "base b")}),
          archiveLayer("mod.dat", {packed("b.txt", "mod b")})},
         {},
         {{"a.txt", "base.dat", "base a"}, {"b.txt", "mod.dat", "mod b"}}},
        {"--first-wins: the first layer wins",
         {archiveLayer("base.dat", {Entry("a.txt", "base a"), Entry("b.txt", "base b")}),
          archiveLayer("mod.dat", {packed("b.txt", "mod b")})},
         {"--first-wins"},
         {{"a.txt", "base.dat", "base a"}, {"b.txt", "base.dat", "base b"}}},
        {"case and separators clash across layers; the winner's spelling",
         {archiveLayer("base.dat", {Entry("Data\\Keys.ini", "base keys")}),
          archiveLayer("mod.dat", {Entry("data/KEYS.INI", "mod keys")})},
         {},
         {{"data\\KEYS.INI", "mod.dat", "mod keys"}}},
        {"a file above hides a folder of the same name with all in it",
         {archiveLayer("base.dat", {Entry("maps\\one.map", "1"), Entry("maps\\two.map", "2")}),
          archiveLayer("mod.dat", {Entry("MAPS", "a file")})},
         {},
         {{"MAPS", "mod.dat", "a file"}}},
        {"a folder above hides a file",
         {archiveLayer("base.dat", {Entry("maps", "a file")}),
          archiveLayer("mod.dat", {Entry("maps\\one.map", "1")})},
         {},
         {{"maps\\one.map", "mod.dat", "1"}}},
        {"a folder layer on top",
         {archiveLayer("base.dat", {Entry("a.txt", "base a"), Entry("cfg\\keys.ini", "base keys")}),
          folderLayer("work", {{"cfg/keys.ini", "work keys"}, {"new.txt", "new"}})},
         {},
         {{"a.txt", "base.dat", "base a"}, {"cfg\\keys.ini", "work", "work keys"}, {"new.txt", "work", "new"}}},
        {"-i and -x choose among the winners",
         {archiveLayer("base.dat", {Entry("a.txt", "base a"), Entry("b.ini", "base b"), Entry("c.txt", "base c")}),
          archiveLayer("mod.dat", {Entry("A.TXT", "mod a")})},
         {"-i", "*.txt", "-x", "c.*"},
         {{"A.TXT", "mod.dat", "mod a"}}},
    };
    return cases;
}

class StackTest : public KdatTest {
protected:
    // Writes the layers and returns their paths, in load order.
    std::vector<std::string> writeLayers(const std::vector<LayerToMake>& layers) const {
        std::vector<std::string> paths;
        for (const LayerToMake& layer : layers) {
            if (layer.folder) writeTree(layer.path, layer.files);
            else writeArchive(layer.entries, {}, layer.path);
            paths.push_back(layer.path);
        }
        return paths;
    }

    // kdat COMMAND --stack OPTIONS... LAYERS...
    RunResult kdatOnStack(const std::string& command, const std::vector<std::string>& options,
                          const std::vector<std::string>& layers) const {
        std::vector<std::string> arguments = {command, "--stack"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), layers.begin(), layers.end());
        return kdat(arguments);
    }
};

}  // namespace kdat_e2e
