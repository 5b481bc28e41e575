#include "layering/layer_stack.h"

#include <algorithm>
#include <utility>

#include "creation/source_tree.h"

StackLayer::StackLayer(std::string path, std::string location, LayerKind kind)
    : path_(std::move(path)), location_(std::move(location)), kind_(kind) {}

StackLayer::~StackLayer() {
    if (archive_) releaseArchive(*archive_);
}

const DirectoryEntry& StackLayer::entryAt(NodeIndex node) const {
    return archive_->entries[tree_.node(node).first];
}

const SideFile& StackLayer::folderFileAt(NodeIndex node) const {
    return folder_.files[tree_.node(node).first];
}

namespace {

// The tree of files that each have a name and a size: a folder's, or the stack's winners.
template <typename Files>
FileTree treeOfFiles(const Files& files, platform::NameForm form) {
    std::vector<std::string> names;
    std::vector<std::uint64_t> sizes;
    names.reserve(files.size());
    sizes.reserve(files.size());
    for (const auto& file : files) {
        names.push_back(file.name);
        sizes.push_back(file.size);
    }
    return FileTree::build(names, std::move(sizes), form);
}

}  // namespace

// Opens a layer into a StackLayer's own fields.
class LayerOpener {
public:
    static LayerOpening folder(const std::string& path, const std::string& location, platform::NameForm form) {
        LayerOpening opening;
        opening.layer.reset(new StackLayer(path, location, LayerKind::folder));
        StackLayer& layer = *opening.layer;
        layer.folder_ = readFolderFiles(location, form);
        layer.tree_ = treeOfFiles(layer.folder_.files, form);
        return opening;
    }

    static LayerOpening archive(const std::string& path, const std::string& location, const EntryNames& names) {
        LayerOpening opening;
        opening.layer.reset(new StackLayer(path, location, LayerKind::archive));
        StackLayer& layer = *opening.layer;
        layer.archive_ = std::make_unique<LoadedArchive>();
        opening.archiveFailure = openArchive(*layer.archive_, location.c_str());
        if (opening.archiveFailure != ArchiveOpening::opened) {
            opening.layer.reset();
            return opening;
        }
        layer.tree_ = FileTree::build(*layer.archive_, names);
        return opening;
    }
};

LayerOpening openLayer(const std::string& path, const EntryNames& names, const std::string& location) {
    const std::string& from = location.empty() ? path : location;
    return isFolder(from) ? LayerOpener::folder(path, from, names.form()) : LayerOpener::archive(path, from, names);
}

// The layers' trees merged folder by folder, from the root down: the names
// of a folder that every layer holding it holds are gathered, grouped as
// Windows compares names, and each group decided by its highest layer.
class StackMerger {
public:
    StackMerger(LayerStack& stack, StackOrder order) : stack_(stack), order_(order) {}

    void merge() {
        std::vector<LayerNode> roots;
        const auto count = static_cast<std::uint32_t>(stack_.layers_.size());
        for (std::uint32_t rank = 0; rank < count; ++rank)
            roots.push_back({order_ == StackOrder::laterWins ? count - 1 - rank : rank, kRootNode});
        mergeFolder(roots, "");
    }

private:
    // A name one layer holds in the folder being merged.
    struct Held {
        std::string folded;
        std::uint32_t rank;  // 0 for the highest layer
        LayerNode node;
    };

    const FileTree& treeOf(const LayerNode& node) const { return stack_.layer(node.layer).tree(); }
    const TreeNode& nodeOf(const LayerNode& node) const { return treeOf(node).node(node.node); }
    std::string_view nameOf(const LayerNode& node) const { return treeOf(node).nameOf(nodeOf(node)); }

    // `folders`: the same folder in every layer that shows it, highest first.
    void mergeFolder(const std::vector<LayerNode>& folders, const std::string& prefix) {
        std::vector<Held> held = namesHeld(folders);
        std::vector<std::pair<std::size_t, std::size_t>> groups;
        for (std::size_t begin = 0, end = 0; begin < held.size(); begin = end) {
            end = begin + 1;
            while (end < held.size() && held[end].folded == held[begin].folded) ++end;
            groups.emplace_back(begin, end);
        }
        std::sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) {
            return nameOf(held[a.first].node) < nameOf(held[b.first].node);
        });
        for (const auto& [begin, end] : groups) decide(held, begin, end, prefix);
    }

    std::vector<Held> namesHeld(const std::vector<LayerNode>& folders) const {
        std::vector<Held> held;
        for (std::uint32_t rank = 0; rank < folders.size(); ++rank) {
            const TreeNode& folder = nodeOf(folders[rank]);
            const FileTree& tree = treeOf(folders[rank]);
            for (std::uint32_t child = folder.first; child < folder.first + folder.count; ++child)
                held.push_back({foldedComponent(tree.nameOf(tree.node(child)), stack_.form_), rank,
                                {folders[rank].layer, child}});
        }
        std::sort(held.begin(), held.end(), [](const Held& a, const Held& b) {
            return a.folded != b.folded ? a.folded < b.folded : a.rank < b.rank;
        });
        return held;
    }

    // The highest layer's file wins the name with everything below; the
    // highest layer's folder is merged with the folders right below it, down
    // to the first file, which hides all from there on.
    void decide(const std::vector<Held>& held, std::size_t begin, std::size_t end, const std::string& prefix) {
        const LayerNode& top = held[begin].node;
        const std::string name = prefix + std::string(nameOf(top));
        std::size_t shown = begin + 1;
        if (nodeOf(top).folder)
            while (shown < end && nodeOf(held[shown].node).folder) ++shown;
        if (!nodeOf(top).folder) stack_.files_.push_back({name, top, treeOf(top).sizeOf(nodeOf(top))});
        if (shown < end) {
            StackClash clash{name, top, {}};
            for (std::size_t i = shown; i < end; ++i) clash.hidden.push_back(held[i].node);
            stack_.clashes_.push_back(std::move(clash));
        }
        if (!nodeOf(top).folder) return;
        std::vector<LayerNode> folders;
        for (std::size_t i = begin; i < shown; ++i) folders.push_back(held[i].node);
        mergeFolder(folders, name + "\\");
    }

    LayerStack& stack_;
    StackOrder order_;
};

LayerStack::LayerStack(std::vector<std::unique_ptr<StackLayer>> layers, StackOrder order, platform::NameForm form)
    : layers_(std::move(layers)), form_(form) {
    StackMerger(*this, order).merge();
}

FileTree LayerStack::tree() const {
    return treeOfFiles(files_, form_);
}
