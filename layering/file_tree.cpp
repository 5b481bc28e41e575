#include "layering/file_tree.h"

#include <algorithm>
#include <limits>
#include <new>
#include <unordered_map>

#include "names/name_safety.h"
#include "platform/ascii_case.h"
#include "platform/case_folding.h"
#include "platform/current_folder.h"

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// The components of a name judged safe, as views into it.
void splitComponents(std::string_view name, std::vector<std::string_view>& components) {
    components.clear();
    std::size_t start = 0;
    for (std::size_t at = 0; at < name.size(); ++at) {
        if (!isSeparator(name[at])) continue;
        components.push_back(name.substr(start, at - start));
        start = at + 1;
    }
    components.push_back(name.substr(start));
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Most names are ASCII, whose folding needs no look at the host's tables;
// the same upper case foldedName gives them, so both kinds meet.
void foldComponent(std::string_view component, platform::NameForm form, std::string& folded) {
    if (!isAscii(component)) {
        folded = platform::foldedName(component, form);
        return;
    }
    folded.resize(component.size());
    std::transform(component.begin(), component.end(), folded.begin(), platform::asciiUpper);
}


// FNV-1a over the folder's number and the folded name, then mixed, in 31
// bits: a node keeps it, while the tree is built, where its count will go.
std::uint32_t hashOf(std::uint32_t parent, std::string_view folded) {
    std::uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash](unsigned char byte) { hash = (hash ^ byte) * 1099511628211ull; };
    for (int shift = 0; shift < 32; shift += 8) mix(static_cast<unsigned char>(parent >> shift));
    for (const char c : folded) mix(static_cast<unsigned char>(c));
    // FNV's low bits hardly hear the high bits of the bytes: mixed, as the table takes the low bits.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ull;
    hash ^= hash >> 33;
    return static_cast<std::uint32_t>(hash >> 33);
}

bool endsName(char c) {
    return c == '\0' || isSeparator(c);
}

// The component a node names, up to where it ends.
std::string_view nameAt(const char* base, std::size_t at, std::size_t end) {
    std::size_t length = 0;
    while (at + length < end && !endsName(base[at + length])) ++length;
    return {base + at, length};
}

// The path extraction names in a refusal: the components up to `last`, with the host's separators.
std::string pathUpTo(const std::vector<std::string_view>& components, std::size_t last) {
    std::string path;
    for (std::size_t i = 0; i <= last; ++i) {
        if (i > 0) path.push_back(platform::kFolderSeparator);
        path.append(components[i]);
    }
    return path;
}

}  // namespace

// The tree grows entry by entry in directory order, as extraction would
// place the files, in the tree's own table: a million entries take a few
// more than a million nodes, which are made room for at once, so that the
// table is never copied to grow. The nodes are then put in their places.
class FileTreeBuilder {
public:
    // Names come from `archive`'s directory through `names`, or from `listed`.
    FileTreeBuilder(FileTree& tree, std::size_t count, const EntryNames* names,
                    const std::vector<std::string>* listed, platform::NameForm form)
        : tree_(tree), nodes_(tree.nodes_), names_(names), listed_(listed), form_(form) {
        tree_.namesInArena_ = listed || names->converts();
        nodes_.reserve(count + count / 64 + 64);
        nodes_.push_back({});
        nodes_[kRootNode].folder = true;
        slots_.assign(count + count / 2 + 64, kNoNode);
    }

    void add(std::int32_t index) {
        const DecodedName name = nameOf(index);
        if (!name.converted) return leaveOut(index, name.text, names_->conversionFailure());
        if (auto refusal = nameRefusal(name.text)) return leaveOut(index, name.text, *refusal);
        std::vector<std::string_view>& components = components_;
        splitComponents(name.text, components);
        const std::size_t folderLength = name.text.size() - components.back().size();
        const std::string_view folderPart(name.text.data(), folderLength);
        NodeIndex folder = kRootNode;
        if (lastFolderKnown_ && folderPart == lastFolderPart_) {
            folder = lastFolder_;
        } else {
            const std::optional<NodeIndex> reached = folderFor(index, name.text, components);
            if (!reached) return;
            folder = *reached;
            lastFolderPart_.assign(folderPart);
            lastFolder_ = folder;
            lastFolderKnown_ = true;
        }
        placeLeaf(index, name.text, components, folder);
    }

    void finish() {
        reportRepeats();
        std::stable_sort(tree_.reports_.begin(), tree_.reports_.end(),
                         [](const TreeReport& a, const TreeReport& b) { return a.entries.front() < b.entries.front(); });
        slots_ = {};
        lastFolderPart_ = {};
        components_ = {};
        layOut();
        tree_.arena_.shrink_to_fit();
    }

private:
    static constexpr NodeIndex kNoNode = std::numeric_limits<NodeIndex>::max();

    // The names met so far, by folder and folded name: an open table of node
    // numbers, kept at most seven tenths full, so that a million names take
    // six contiguous megabytes. The hash each node keeps in its count spares
    // most probes a look at the name.
    struct Found {
        std::size_t slot;  // where the name is, or where it goes
        NodeIndex node;    // kNoNode when it is not there yet
    };

    Found find(NodeIndex parent, std::string_view component) {
        foldComponent(component, form_, folded_);
        const std::uint32_t hash = hashOf(parent, folded_);
        hash_ = hash;
        for (std::size_t slot = slotOf(hash, slots_.size());; slot = nextSlot(slot, slots_.size())) {
            const NodeIndex held = slots_[slot];
            if (held == kNoNode) return {slot, kNoNode};
            const TreeNode& node = nodes_[held];
            if (node.count == hash && node.parent == parent && sameFolded(node)) return {slot, held};
        }
    }

    // The table's length is no power of two: a hash of 31 bits is scaled to it.
    static std::size_t slotOf(std::uint32_t hash, std::size_t slots) {
        return static_cast<std::size_t>((std::uint64_t{hash} * slots) >> 31);
    }

    static std::size_t nextSlot(std::size_t slot, std::size_t slots) {
        return slot + 1 == slots ? 0 : slot + 1;
    }

    bool sameFolded(const TreeNode& node) {
        const std::string_view name = nameOf(node);
        if (!isAscii(name)) return platform::foldedName(name, form_) == folded_;
        return name.size() == folded_.size() &&
               std::equal(name.begin(), name.end(), folded_.begin(),
                          [](char a, char b) { return platform::asciiUpper(a) == b; });
    }

    // Records the node last added at the slot `find` gave, the table grown when seven tenths full.
    void rememberSlot(std::size_t slot, NodeIndex node) {
        slots_[slot] = node;
        if (++remembered_ * 10 <= slots_.size() * 7) return;
        std::vector<NodeIndex> grown(slots_.size() * 2, kNoNode);
        for (const NodeIndex held : slots_) {
            if (held == kNoNode) continue;
            std::size_t at = slotOf(nodes_[held].count, grown.size());
            while (grown[at] != kNoNode) at = nextSlot(at, grown.size());
            grown[at] = held;
        }
        slots_ = std::move(grown);
    }

    void leaveOut(std::int32_t index, const std::string& name, std::string reason) {
        tree_.reports_.push_back({{index}, name, std::move(reason)});
    }

    std::optional<NodeIndex> folderFor(std::int32_t index, const std::string& name,
                                         const std::vector<std::string_view>& components) {
        NodeIndex folder = kRootNode;
        for (std::size_t depth = 0; depth + 1 < components.size(); ++depth) {
            const Found found = find(folder, components[depth]);
            if (found.node == kNoNode) {
                folder = addNode(index, name, components[depth], true, folder);
                rememberSlot(found.slot, folder);
                continue;
            }
            if (!nodes_[found.node].folder) {
                leaveOut(index, name, inTheWayRefusal(InTheWay::notAFolder, pathUpTo(components, depth)));
                return std::nullopt;
            }
            folder = found.node;
        }
        return folder;
    }

    void placeLeaf(std::int32_t index, const std::string& name, const std::vector<std::string_view>& components,
                   NodeIndex folder) {
        const Found found = find(folder, components.back());
        if (found.node == kNoNode) {
            rememberSlot(found.slot, addNode(index, name, components.back(), false, folder));
            return;
        }
        TreeNode& file = nodes_[found.node];
        if (file.folder) {
            leaveOut(index, name, inTheWayRefusal(InTheWay::notAFile, pathUpTo(components, components.size() - 1)));
            return;
        }
        std::vector<std::int32_t>& group = repeats_[found.node];
        if (group.empty()) group.push_back(static_cast<std::int32_t>(file.first));
        group.push_back(index);
        file.first = static_cast<std::uint32_t>(index);
    }

    NodeIndex addNode(std::int32_t index, const std::string& name, std::string_view component, bool folder,
                      NodeIndex parent) {
        if (nodes_.size() >= std::numeric_limits<NodeIndex>::max()) throw std::bad_alloc();
        const auto within = static_cast<std::size_t>(component.data() - name.data());
        std::uint64_t nameAt = 0;
        if (tree_.namesInArena_) {
            nameAt = tree_.arena_.size();
            if (nameAt + component.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
            tree_.arena_.append(component).push_back('\0');
        } else {
            nameAt = static_cast<std::uint64_t>(index) * sizeof(DirectoryEntry) + within;
        }
        // Past the room made at the start, the table grows by an eighth, not twice over.
        if (nodes_.size() == nodes_.capacity()) nodes_.reserve(nodes_.size() + nodes_.size() / 8 + 64);
        TreeNode added;
        added.nameAt = static_cast<std::uint32_t>(nameAt);
        added.parent = parent;
        added.first = folder ? 0 : static_cast<std::uint32_t>(index);
        added.count = hash_;
        added.folder = folder;
        nodes_.push_back(added);
        return static_cast<NodeIndex>(nodes_.size() - 1);
    }

    void reportRepeats() {
        for (auto& [node, group] : repeats_) {
            const DecodedName first = nameOf(group.front());
            tree_.reports_.push_back({std::move(group), first.text, {}});
        }
        repeats_ = {};
    }

    std::string_view nameOf(const TreeNode& node) const { return tree_.nameOf(node); }

    DecodedName nameOf(std::int32_t index) const {
        if (listed_) return {(*listed_)[static_cast<std::size_t>(index)], true};
        return names_->read(entryName(tree_.entries_[index]));
    }

    // Each folder's children take one range of places, sorted by name, the
    // ranges in the order of their folders' first entries. The places are
    // worked out in one table of node numbers, the nodes then moved to them
    // in place, and their parents found again from the ranges.
    void layOut() {
        const std::size_t count = nodes_.size();
        for (TreeNode& node : nodes_) node.count = 0;
        for (std::size_t i = 1; i < count; ++i) ++nodes_[nodes_[i].parent].count;
        std::uint32_t next = 1;
        for (TreeNode& node : nodes_) {
            if (!node.folder) continue;
            node.first = next;
            next += node.count;
            node.count = 0;
        }
        std::vector<NodeIndex> from(count, kRootNode);
        for (NodeIndex i = 1; i < count; ++i) {
            TreeNode& parent = nodes_[nodes_[i].parent];
            from[parent.first + parent.count] = i;
            parent.count = parent.count + 1;
        }
        for (const TreeNode& node : nodes_) {
            if (!node.folder) continue;
            const auto begin = from.begin() + node.first;
            std::sort(begin, begin + node.count,
                      [this](NodeIndex a, NodeIndex b) { return nameOf(nodes_[a]) < nameOf(nodes_[b]); });
        }
        moveToPlaces(from);
        for (NodeIndex at = 0; at < count; ++at) {
            const TreeNode& folder = nodes_[at];
            if (!folder.folder) continue;
            for (std::uint32_t child = folder.first; child < folder.first + folder.count; ++child)
                nodes_[child].parent = at;
        }
        nodes_[kRootNode].parent = kRootNode;
    }

    // Puts the node numbered from[at] at `at`, for every place, following
    // each cycle of the moves; `from` is used up.
    void moveToPlaces(std::vector<NodeIndex>& from) {
        for (std::size_t start = 0; start < from.size(); ++start) {
            if (from[start] == kNoNode) continue;
            const TreeNode held = nodes_[start];
            std::size_t at = start;
            while (true) {
                const NodeIndex source = from[at];
                from[at] = kNoNode;
                if (source == start) {
                    nodes_[at] = held;
                    break;
                }
                nodes_[at] = nodes_[source];
                at = source;
            }
        }
    }

    FileTree& tree_;
    std::vector<TreeNode>& nodes_;
    const EntryNames* names_;
    const std::vector<std::string>* listed_;
    platform::NameForm form_;
    std::vector<NodeIndex> slots_;
    std::size_t remembered_ = 0;
    std::string folded_;         // the name `find` looked for, folded
    std::uint32_t hash_ = 0;     // and its hash, which the node added next keeps
    std::vector<std::string_view> components_;
    std::unordered_map<NodeIndex, std::vector<std::int32_t>> repeats_;
    std::string lastFolderPart_;
    NodeIndex lastFolder_ = kRootNode;
    bool lastFolderKnown_ = false;
};

FileTree FileTree::build(const LoadedArchive& archive, const EntryNames& names) {
    FileTree tree;
    tree.entries_ = archive.entries.get();
    FileTreeBuilder builder(tree, static_cast<std::size_t>(archive.entryCount), &names, nullptr, names.form());
    for (std::int32_t i = 0; i < archive.entryCount; ++i) builder.add(i);
    builder.finish();
    return tree;
}

FileTree FileTree::build(const std::vector<std::string>& names, std::vector<std::uint64_t> sizes,
                         platform::NameForm form) {
    if (names.size() >= std::size_t{1} << 31) throw std::bad_alloc();
    FileTree tree;
    tree.sizes_ = std::move(sizes);
    FileTreeBuilder builder(tree, names.size(), nullptr, &names, form);
    for (std::size_t i = 0; i < names.size(); ++i) builder.add(static_cast<std::int32_t>(i));
    builder.finish();
    return tree;
}

std::string foldedComponent(std::string_view component, platform::NameForm form) {
    std::string folded;
    foldComponent(component, form, folded);
    return folded;
}

std::string_view FileTree::nameOf(const TreeNode& node) const {
    if (namesInArena_) return nameAt(arena_.data(), node.nameAt, arena_.size());
    const std::size_t fieldEnd = node.nameAt / sizeof(DirectoryEntry) * sizeof(DirectoryEntry) + kNameBytes;
    return nameAt(reinterpret_cast<const char*>(entries_), node.nameAt, fieldEnd);
}

std::uint64_t FileTree::sizeOf(const TreeNode& node) const {
    if (node.folder) return 0;
    return entries_ ? entries_[node.first].size : sizes_[node.first];
}

std::optional<NodeIndex> FileTree::child(NodeIndex folder, std::string_view name) const {
    if (folder >= nodes_.size() || !nodes_[folder].folder) return std::nullopt;
    const TreeNode& parent = nodes_[folder];
    const auto begin = nodes_.begin() + parent.first;
    const auto end = begin + parent.count;
    const auto found = std::lower_bound(begin, end, name,
                                        [this](const TreeNode& node, std::string_view wanted) { return nameOf(node) < wanted; });
    if (found == end || nameOf(*found) != name) return std::nullopt;
    return static_cast<NodeIndex>(found - nodes_.begin());
}

void FileTree::forgetReports() {
    reports_ = {};
}
