/*
 * Builds a read-only folder tree from an archive's entries for mounting, and answers name lookups
 * in it. MountTree::build feeds every entry index, in archive order, to MountTreeBuilder::add,
 * which decodes and checks the name, splits it into components, finds or creates folder nodes, and
 * places the file. Nodes are found through an open-addressed hash table keyed by parent node and
 * case-folded component. finish then turns repeated names into reports, sorts the reports, frees
 * the table and lays the nodes out breadth first, so each folder's children form one byte-sorted
 * range that child searches. A node's name is an offset into the tree's arena when names are
 * converted, and into the raw entry array otherwise.
 */
#include "mounting/mount_tree.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <new>
#include <unordered_map>

#include "extraction/entry_placing.h"
#include "names/name_safety.h"
#include "platform/ascii_case.h"
#include "platform/case_folding.h"
#include "platform/current_folder.h"

namespace {

// Both separators count, so "a\b/c" splits into three components.
bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// The components of a name judged safe, as views into it.
void splitComponents(std::string_view name, std::vector<std::string_view>& components) {
    // The vector is reused across calls. "a/b/c" gives "a", "b", "c"; a trailing separator leaves
    // an empty last component, and an empty name gives one empty component. The last component is
    // always the file's own name.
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
    // Any byte at 0x80 or above sends the component to the host's folding.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Most names are ASCII, whose folding needs no look at the host's tables;
// the same upper case foldedName gives them, so both kinds meet.
void foldComponent(std::string_view component, platform::NameForm form, std::string& folded) {
    if (!isAscii(component)) {
        folded = platform::foldedName(component, form);
        return;
    }
    // ASCII folding keeps the length, so the reused buffer is resized and then filled in place.
    folded.resize(component.size());
    std::transform(component.begin(), component.end(), folded.begin(), platform::asciiUpper);
}

// FNV-1a over the folder's number and the folded name, then mixed: where a name lies in the table.
std::uint32_t hashOf(std::uint32_t parent, std::string_view folded) {
    // These are the 64-bit FNV offset basis and prime. The parent's four bytes go in first, lowest
    // first, so one name under two folders lands in different slots.
    std::uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash](unsigned char byte) { hash = (hash ^ byte) * 1099511628211ull; };
    for (int shift = 0; shift < 32; shift += 8) mix(static_cast<unsigned char>(parent >> shift));
    for (const char c : folded) mix(static_cast<unsigned char>(c));
    // FNV's low bits hardly hear the high bits of the bytes: mixed, as the table takes the low bits.
    hash ^= hash >> 33;
    // This is the MurmurHash3 64-bit finalizer. Only the low 32 bits are kept, and they also serve
    // as the stored hash when the table is rehashed.
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ull;
    hash ^= hash >> 33;
    return static_cast<std::uint32_t>(hash);
}

// The path extraction names in a refusal: the components up to `last`, with the host's separators.
std::string pathUpTo(const std::vector<std::string_view>& components, std::size_t last) {
    std::string path;
    // For components "a", "b", "c" with last = 1, this gives "a", the separator, then "b".
    for (std::size_t i = 0; i <= last; ++i) {
        if (i > 0) path.push_back(platform::kFolderSeparator);
        path.append(components[i]);
    }
    return path;
}

}  // namespace

// The tree grows entry by entry in directory order, as extraction would
// place the files; the nodes are then laid out folder by folder.
class MountTreeBuilder {
public:
    MountTreeBuilder(MountTree& tree, const LoadedArchive& archive, const EntryNames& names)
        : tree_(tree), names_(names), form_(names.form()) {
        tree_.entries_ = archive.entries.get();
        tree_.namesInArena_ = names.converts();
        nodes_.push_back({});
        nodes_[kRootNode].folder = true;
        // The table size is a power of two, so probing can mask instead of divide. For example,
        // 1000 entries give bit_ceil(2064), which is 4096 slots.
        slots_.assign(std::bit_ceil(std::size_t{2} * static_cast<std::size_t>(archive.entryCount) + 64), Slot{});
    }

    void add(std::int32_t index) {
        const std::string_view stored = entryName(tree_.entries_[index]);
        const DecodedName name = names_.read(stored);
        // Names that fail conversion or are refused become single-entry reports and get no node.
        if (!name.converted) return leaveOut(index, name.text, names_.conversionFailure());
        if (auto refusal = nameRefusal(name.text)) return leaveOut(index, name.text, *refusal);
        std::vector<std::string_view>& components = components_;
        splitComponents(name.text, components);
        // The folder part keeps its trailing separator: "a/b/c" gives 4, which is "a/b/".
        const std::size_t folderLength = name.text.size() - components.back().size();
        const std::string_view folderPart(name.text.data(), folderLength);
        NodeIndex folder = kRootNode;
        // Consecutive entries in one folder skip the walk. The match is by exact bytes, so a
        // differently cased spelling takes the walk, and the folded lookup still reaches the same
        // node.
        if (lastFolderKnown_ && folderPart == lastFolderPart_) {
            folder = lastFolder_;
        } else {
            const std::optional<NodeIndex> reached = reachFolder(index, name.text, components);
            // reachFolder has already filed the report.
            if (!reached) return;
            folder = *reached;
            // The text is copied because name.text does not outlive this call.
            lastFolderPart_.assign(folderPart);
            lastFolder_ = folder;
            lastFolderKnown_ = true;
        }
        placeFile(index, name.text, components, folder);
    }

    void finish() {
        // Repeats are reported first because they come out of an unordered map. The stable sort
        // then orders everything by first entry and keeps the order of reports that share one.
        reportRepeats();
        std::stable_sort(tree_.reports_.begin(), tree_.reports_.end(),
                         [](const TreeReport& a, const TreeReport& b) { return a.entries.front() < b.entries.front(); });
        // The table and cache are freed before layOut allocates its arrays, which lowers peak
        // memory.
        slots_ = {};
        lastFolderPart_ = {};
        layOut();
    }

private:
    struct Building {
        std::uint32_t nameAt;
        std::uint16_t nameLength;
        bool folder;
        NodeIndex parent;
        std::int32_t entry;  // a file's, the last of its name
    };

    static constexpr NodeIndex kNoNode = std::numeric_limits<NodeIndex>::max();

    // The names met so far, by folder and folded name: an open table of node
    // numbers with their names' hashes, kept at most half full, so that a
    // million names take a few contiguous megabytes, and a name not there
    // costs a probe or two and no look at any node.
    struct Slot {
        // kNoNode marks an empty slot, so node numbers must stay below it; addNode enforces this.
        NodeIndex node = kNoNode;
        std::uint32_t hash = 0;
    };

    struct Found {
        std::size_t slot;  // where the name is, or where it goes
        NodeIndex node;    // kNoNode when it is not there yet
    };

    // As a side effect, this leaves folded_ and hash_ set. sameFolded reads them, and remember
    // stores hash_, so a remember must use the slot from the last find. The loop ends because the
    // table is never more than half full.
    Found find(NodeIndex parent, std::string_view component) {
        foldComponent(component, form_, folded_);
        const std::uint32_t hash = hashOf(parent, folded_);
        hash_ = hash;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const Slot held = slots_[slot];
            if (held.node == kNoNode) return {slot, kNoNode};
            if (held.hash == hash && nodes_[held.node].parent == parent && sameFolded(nodes_[held.node]))
                return {slot, held.node};
        }
    }

    bool sameFolded(const Building& node) {
        const std::string_view name = nameOf(node);
        // Stored names are raw, so each is folded again here. An ASCII name is uppercased byte by
        // byte against folded_.
        if (!isAscii(name)) return platform::foldedName(name, form_) == folded_;
        return name.size() == folded_.size() &&
               std::equal(name.begin(), name.end(), folded_.begin(),
                          [](char a, char b) { return platform::asciiUpper(a) == b; });
    }

    // Records the node last added at the slot `find` gave, the table grown when half full.
    void remember(std::size_t slot, NodeIndex node) {
        slots_[slot] = {node, hash_};
        // With 4096 slots, the 2049th name grows the table to 8192. Rehashing uses the stored
        // hashes and reads no names. The caller's slot is stale afterwards, but it is not used
        // again.
        if (++remembered_ * 2 <= slots_.size()) return;
        std::vector<Slot> grown(slots_.size() * 2);
        const std::size_t mask = grown.size() - 1;
        for (const Slot held : slots_) {
            if (held.node == kNoNode) continue;
            std::size_t at = held.hash & mask;
            while (grown[at].node != kNoNode) at = (at + 1) & mask;
            grown[at] = held;
        }
        slots_ = std::move(grown);
    }

    void leaveOut(std::int32_t index, const std::string& name, std::string reason) {
        tree_.reports_.push_back({{index}, name, std::move(reason)});
    }

    std::optional<NodeIndex> reachFolder(std::int32_t index, const std::string& name,
                                         const std::vector<std::string_view>& components) {
        NodeIndex folder = kRootNode;
        // Every component but the last is a folder. A missing one is created and records the index
        // of the entry that first needed it.
        for (std::size_t depth = 0; depth + 1 < components.size(); ++depth) {
            const Found found = find(folder, components[depth]);
            if (found.node == kNoNode) {
                folder = addNode(index, name, components[depth], true, folder);
                remember(found.slot, folder);
                continue;
            }
            // A file already holds this name, so the whole entry is left out, and the path up to
            // the clash is reported.
            if (!nodes_[found.node].folder) {
                leaveOut(index, name, treeFailure({TreeOutcome::notAFolder, pathUpTo(components, depth), {}}));
                return std::nullopt;
            }
            folder = found.node;
        }
        return folder;
    }

    void placeFile(std::int32_t index, const std::string& name, const std::vector<std::string_view>& components,
                   NodeIndex folder) {
        // For a repeated file name, the later entry wins. The group gathers every entry under the
        // name in order, starting with the one it replaces.
        const Found found = find(folder, components.back());
        if (found.node == kNoNode) {
            remember(found.slot, addNode(index, name, components.back(), false, folder));
            return;
        }
        Building& file = nodes_[found.node];
        // An entry whose name is already a folder is refused rather than hiding the folder.
        if (file.folder) {
            leaveOut(index, name, treeFailure({TreeOutcome::notAFile, pathUpTo(components, components.size() - 1), {}}));
            return;
        }
        std::vector<std::int32_t>& group = repeats_[found.node];
        if (group.empty()) group.push_back(file.entry);
        group.push_back(index);
        file.entry = index;
    }

    NodeIndex addNode(std::int32_t index, const std::string& name, std::string_view component, bool folder,
                      NodeIndex parent) {
        // This cap keeps every node number below kNoNode.
        if (nodes_.size() >= std::numeric_limits<NodeIndex>::max()) throw std::bad_alloc();
        const auto within = static_cast<std::size_t>(component.data() - name.data());
        std::uint64_t nameAt = 0;
        if (tree_.namesInArena_) {
            nameAt = tree_.arena_.size();
            // Arena offsets must fit the 32-bit nameAt field.
            if (nameAt + component.size() > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
            tree_.arena_.append(component);
        } else {
            // Without the arena, the name is found again from the start of the entry array: the
            // entry's record offset plus the component's place within the name.
            nameAt = static_cast<std::uint64_t>(index) * sizeof(DirectoryEntry) + within;
        }
        nodes_.push_back({static_cast<std::uint32_t>(nameAt), static_cast<std::uint16_t>(component.size()), folder,
                          parent, index});
        return static_cast<NodeIndex>(nodes_.size() - 1);
    }

    void reportRepeats() {
        for (auto& [node, group] : repeats_) {
            const DecodedName first = names_.read(entryName(tree_.entries_[group.front()]));
            // A repeat report names the first entry and carries an empty reason.
            tree_.reports_.push_back({std::move(group), first.text, {}});
        }
        repeats_ = {};
    }

    std::string_view nameOf(const Building& node) const {
        // This matches MountTree::nameOf, read while building.
        const char* base = tree_.namesInArena_ ? tree_.arena_.data() : reinterpret_cast<const char*>(tree_.entries_);
        return {base + node.nameAt, node.nameLength};
    }

    // Breadth first, so that each folder's children take one range of
    // places, sorted by name for the lookups.
    void layOut() {
        std::vector<NodeIndex> order;
        order.reserve(nodes_.size());
        std::vector<std::uint32_t> childrenAt(nodes_.size() + 1, 0);
        // This is a counting sort of nodes by parent, and it leaves each parent p's children in
        // [childrenAt[p], childrenAt[p+1]). With nodes 1 and 2 under the root and node 3 under
        // node 1, the counts [0,2,1,0,0] become [0,2,3,3,3].
        for (NodeIndex i = 1; i < nodes_.size(); ++i) ++childrenAt[nodes_[i].parent + 1];
        for (std::size_t i = 1; i < childrenAt.size(); ++i) childrenAt[i] += childrenAt[i - 1];
        std::vector<NodeIndex> children(nodes_.size() > 0 ? nodes_.size() - 1 : 0);
        {
            // These are the next write positions, one per parent.
            std::vector<std::uint32_t> filled(childrenAt.begin(), childrenAt.end() - 1);
            for (NodeIndex i = 1; i < nodes_.size(); ++i) children[filled[nodes_[i].parent]++] = i;
        }
        // Breadth-first order places a parent before its children, so placeOf[node.parent] is
        // already set when a child is copied. The root, whose parent field is 0, comes out at
        // place 0.
        std::vector<NodeIndex> placeOf(nodes_.size(), 0);
        order.push_back(kRootNode);
        tree_.nodes_.assign(nodes_.size(), {});
        for (std::size_t at = 0; at < order.size(); ++at) {
            const NodeIndex old = order[at];
            const Building& node = nodes_[old];
            MountNode& placed = tree_.nodes_[at];
            placed = {node.nameAt, node.nameLength, node.folder, placeOf[node.parent],
                      node.folder ? 0 : static_cast<std::uint32_t>(node.entry), 0};
            if (!node.folder) continue;
            const auto begin = children.begin() + childrenAt[old];
            const auto end = children.begin() + childrenAt[old + 1];
            // Children are sorted by raw bytes, which is the order lower_bound in child expects.
            std::sort(begin, end, [this](NodeIndex a, NodeIndex b) { return nameOf(nodes_[a]) < nameOf(nodes_[b]); });
            placed.first = static_cast<std::uint32_t>(order.size());
            placed.count = static_cast<std::uint32_t>(end - begin);
            for (auto child = begin; child != end; ++child) {
                placeOf[*child] = static_cast<NodeIndex>(order.size());
                order.push_back(*child);
            }
        }
    }

    MountTree& tree_;
    const EntryNames& names_;
    platform::NameForm form_;
    std::vector<Building> nodes_;
    std::vector<Slot> slots_;
    std::size_t remembered_ = 0;
    std::string folded_;         // the name `find` looked for, folded
    std::uint32_t hash_ = 0;     // and its hash, which the node added next is remembered by
    std::vector<std::string_view> components_;
    std::unordered_map<NodeIndex, std::vector<std::int32_t>> repeats_;
    std::string lastFolderPart_;
    NodeIndex lastFolder_ = kRootNode;
    bool lastFolderKnown_ = false;
};

MountTree MountTree::build(const LoadedArchive& archive, const EntryNames& names) {
    MountTree tree;
    MountTreeBuilder builder(tree, archive, names);
    // Archive order decides which of several same-named entries wins.
    for (std::int32_t i = 0; i < archive.entryCount; ++i) builder.add(i);
    builder.finish();
    return tree;
}

std::string_view MountTree::nameOf(const MountNode& node) const {
    const char* base = namesInArena_ ? arena_.data() : reinterpret_cast<const char*>(entries_);
    return {base + node.nameAt, node.nameLength};
}

std::uint64_t MountTree::sizeOf(const MountNode& node) const {
    // For files, first is the entry index.
    return node.folder ? 0 : entries_[node.first].size;
}

std::optional<NodeIndex> MountTree::child(NodeIndex folder, std::string_view name) const {
    // An out-of-range index or a file gives no child.
    if (folder >= nodes_.size() || !nodes_[folder].folder) return std::nullopt;
    const MountNode& parent = nodes_[folder];
    const auto begin = nodes_.begin() + parent.first;
    const auto end = begin + parent.count;
    const auto found = std::lower_bound(begin, end, name,
                                        [this](const MountNode& node, std::string_view wanted) { return nameOf(node) < wanted; });
    // Matching is by exact bytes. Because building folded names, no folder holds two names that
    // fold alike, but a differently cased spelling is not found here.
    if (found == end || nameOf(*found) != name) return std::nullopt;
    return static_cast<NodeIndex>(found - nodes_.begin());
}

void MountTree::forgetReports() {
    // Assigning an empty vector releases the reports' memory.
    reports_ = {};
}
