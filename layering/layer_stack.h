// A stack of layers, DAT archives and folders in the order a game loads
// them, seen as one tree: where two layers hold a name, as Windows compares
// names, one of them wins (the later one, or the first with `firstWins`),
// and the name is a file or a folder as the winning layer has it: a file
// hides a folder of the same name below it with all it holds, a folder hides
// a file. Folders that meet are merged, spelled as the winning one spells
// them. Within one layer, names are placed as extraction would place them
// (see FileTree): what a layer leaves out or repeats is in its tree's reports.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/loaded_archive.h"
#include "archive/open_archive.h"
#include "comparison/side_files.h"
#include "layering/file_tree.h"
#include "names/entry_names.h"

enum class LayerKind { archive, folder };

// One layer, opened: an archive with its directory, or the files of a folder
// as `kdat create` would pack them; and the tree of its files.
class StackLayer {
public:
    ~StackLayer();
    StackLayer(const StackLayer&) = delete;
    StackLayer& operator=(const StackLayer&) = delete;

    const std::string& path() const { return path_; }  // as given, for messages
    // Where it was opened from, and is opened again: the path as given, or
    // one that still leads there from another current folder.
    const std::string& location() const { return location_; }
    LayerKind kind() const { return kind_; }
    const FileTree& tree() const { return tree_; }
    FileTree& tree() { return tree_; }

    // An archive layer's record; null for a folder.
    const LoadedArchive* archive() const { return archive_.get(); }
    // A folder layer's files, and what its walk met that is no file.
    const FolderFiles& folderFiles() const { return folder_; }

    // The file at a node of the tree: an archive's entry, its directory
    // record; or a folder's file.
    const DirectoryEntry& entryAt(NodeIndex node) const;
    const SideFile& folderFileAt(NodeIndex node) const;

private:
    friend class LayerOpener;
    StackLayer(std::string path, std::string location, LayerKind kind);

    std::string path_;
    std::string location_;
    LayerKind kind_;
    std::unique_ptr<LoadedArchive> archive_;
    FolderFiles folder_;
    FileTree tree_;
};

// A layer opened, or why an archive could not be (never `opened` on a
// failure). A folder's walk tells what it could not read in its files.
struct LayerOpening {
    std::unique_ptr<StackLayer> layer;
    ArchiveOpening archiveFailure = ArchiveOpening::opened;
};

// A folder (or a link to one) is a folder layer; anything else an archive.
// Opened from `location` when one is given, known by `path` all the same.
LayerOpening openLayer(const std::string& path, const EntryNames& names, const std::string& location = {});

// A node of one layer's tree.
struct LayerNode {
    std::uint32_t layer = 0;  // its place in load order
    NodeIndex node = kRootNode;
};

// A file the stack shows: the winner of its name.
struct StackFile {
    std::string name;  // '\' between folders, each spelled as the folder that won it
    LayerNode from;
    std::uint64_t size = 0;
};

// A name two or more layers hold, at least one of them as a file: the
// winner, and the copies it hides, from the next in line down. A copy that
// is a folder hides all it holds; a file hidden with a folder that holds it
// is not a clash of its own.
struct StackClash {
    std::string name;  // as the winner spells it
    LayerNode winner;
    std::vector<LayerNode> hidden;
};

enum class StackOrder { laterWins, firstWins };

class LayerStack {
public:
    // `layers` in load order, the first loaded first; names compared as
    // Windows compares names read in `form`.
    LayerStack(std::vector<std::unique_ptr<StackLayer>> layers, StackOrder order, platform::NameForm form);

    const std::vector<std::unique_ptr<StackLayer>>& layers() const { return layers_; }
    const StackLayer& layer(std::uint32_t index) const { return *layers_[index]; }
    bool isFolder(const LayerNode& node) const { return layer(node.layer).tree().node(node.node).folder; }

    // The winners, in the order `find` walks the stack's tree: each folder's
    // names sorted bytewise, a folder's files where the folder is met.
    const std::vector<StackFile>& files() const { return files_; }
    // The names held twice or more, in the same order.
    const std::vector<StackClash>& clashes() const { return clashes_; }

    // The tree of the winners; a file's `first` is its place in files().
    FileTree tree() const;

private:
    std::vector<std::unique_ptr<StackLayer>> layers_;
    platform::NameForm form_;
    std::vector<StackFile> files_;
    std::vector<StackClash> clashes_;

    friend class StackMerger;
};
