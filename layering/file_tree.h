// The files and folders an archive's entries make, as a mount shows them
// and a stack merges them: the entries as extraction on Windows would leave
// them. Names are split at '\' and '/' into folders;
// names that differ only in case are one file or one folder, under the first
// entry's spelling; a repeated file holds the last entry's bytes; an entry
// extraction would refuse is left out. What was left out or repeated is
// handed back as reports, for the program to tell.
//
// A million entries make a million nodes: each node is four numbers, its
// name a view into the directory (or into one arena of converted names) that
// ends where the component does, and a folder's children lie side by side,
// sorted by name, so that a lookup is a binary search and a listing a walk
// along a range.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/loaded_archive.h"
#include "names/entry_names.h"
#include "platform/name_form.h"

using NodeIndex = std::uint32_t;

inline constexpr NodeIndex kRootNode = 0;

struct TreeNode {
    // In the directory's bytes, up to a separator, a NUL or the end of the
    // name field; or in the arena, up to a NUL, when names are converted.
    std::uint32_t nameAt = 0;
    NodeIndex parent = kRootNode;
    std::uint32_t first = 0;  // a folder's first child; a file's entry, whose bytes it shows
    // A folder's children. A 32-bit directory holds fewer than 2^25 records,
    // and each child holds at least one of them.
    std::uint32_t count : 31 = 0;
    std::uint32_t folder : 1 = 0;
};
// A million nodes in 16 MB, beside the directory itself.
static_assert(sizeof(TreeNode) == 16);

// An entry left out, or a name several entries share.
struct TreeReport {
    // The entry left out; or every entry of the repeated name, in directory order.
    std::vector<std::int32_t> entries;
    std::string name;    // the (first) entry's name, decoded
    std::string reason;  // why it was left out; empty for a repeated name
};

class FileTree {
public:
    // `archive` must stay loaded, its directory unchanged, for the tree's life.
    static FileTree build(const LoadedArchive& archive, const EntryNames& names);
    // The tree of files named in a list, decoded already, with '\\' or '/'
    // between folders: a folder's files, or what a stack shows. A file's
    // `first` is its place in the list.
    static FileTree build(const std::vector<std::string>& names, std::vector<std::uint64_t> sizes,
                          platform::NameForm form);

    std::size_t nodeCount() const { return nodes_.size(); }
    const TreeNode& node(NodeIndex index) const { return nodes_[index]; }
    std::string_view nameOf(const TreeNode& node) const;
    // The file's length, the `size` of its entry; 0 for a folder.
    std::uint64_t sizeOf(const TreeNode& node) const;
    // The child of `folder` named exactly `name`, bytes compared.
    std::optional<NodeIndex> child(NodeIndex folder, std::string_view name) const;

    // In the order of their first entries.
    const std::vector<TreeReport>& reports() const { return reports_; }
    // Releases the reports once told.
    void forgetReports();

private:
    const DirectoryEntry* entries_ = nullptr;
    std::vector<std::uint64_t> sizes_;  // a listed tree's file sizes; an archive's are its entries'
    std::vector<TreeNode> nodes_;
    std::string arena_;  // converted names, each ended by a NUL; unused when names are the directory's own
    bool namesInArena_ = false;
    std::vector<TreeReport> reports_;

    friend class FileTreeBuilder;
};

// A name component as Windows compares it with others: two that fold to the
// same text are one file or one folder.
std::string foldedComponent(std::string_view component, platform::NameForm form);
