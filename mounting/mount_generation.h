// What a mount serves, as generations: the opened archive, the tree it
// shows, its reader and read-ahead. A generation never changes once made;
// when a layer's path comes to name another file, a new generation is made
// current, and an older one lives on only while an open file pins it, so
// that a file opened before keeps the bytes it had.
//
// Inode numbers carry their generation in their high bits, the node plus
// one below, so that the kernel never takes a node of one generation for a
// node of another; the root is always inode 1, the current generation's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "archive/loaded_archive.h"
#include "layering/file_tree.h"
#include "mounting/entry_span_reader.h"
#include "mounting/file_prefetch.h"
#include "platform/file_identity.h"
#include "platform/file_stamp.h"

inline constexpr std::uint64_t kRootInode = 1;
inline constexpr int kInodeNodeBits = 40;
inline constexpr std::uint32_t kGenerationMask = (std::uint32_t{1} << (64 - kInodeNodeBits)) - 1;

std::uint64_t inodeOf(std::uint32_t generation, NodeIndex node);

// Where an inode number points: a generation's number and a node of its tree.
struct InodePlace {
    bool root = false;  // the current root, whatever the generation
    std::uint32_t generation = 0;
    NodeIndex node = kRootNode;
};
InodePlace placeOf(std::uint64_t inode);

// An archive as one generation serves it. The first generation's archive is
// the one the program opened, borrowed; a replacement's is owned.
struct ServedArchive {
    ServedArchive(std::string path, std::shared_ptr<const LoadedArchive> archive, const SpanReaderLimits& limits);

    // The entry's first failure: true once, then false.
    bool firstFailure(std::int32_t entry);
    bool firstChange();

    const std::string path;  // as given
    const std::shared_ptr<const LoadedArchive> archive;
    const platform::FileIdentity identity;
    const platform::FileStamp stamp;  // when it was opened: its time is the files' time
    EntrySpanReader reader;

private:
    std::mutex toldInUse_;
    std::unordered_set<std::int32_t> toldBroken_;
    bool toldChanged_ = false;
};

// A file of a generation, read ahead and handed over.
using PlacedInGeneration =
    std::function<void(std::uint32_t generation, NodeIndex node, const unsigned char* bytes, std::size_t length)>;

class MountGeneration {
public:
    MountGeneration(std::uint32_t number, std::shared_ptr<const FileTree> tree, std::unique_ptr<ServedArchive> archive,
                    const PrefetchLimits& limits, const PlacedInGeneration& placed);

    std::uint32_t number() const { return number_; }
    const FileTree& tree() const { return *tree_; }
    ServedArchive& archive() const { return *archive_; }
    FilePrefetcher& prefetcher() { return prefetcher_; }

    // The node of `place`, when it lies in this generation's tree.
    std::optional<NodeIndex> nodeAt(const InodePlace& place) const;

private:
    std::uint32_t number_;
    std::shared_ptr<const FileTree> tree_;
    std::unique_ptr<ServedArchive> archive_;
    // After the reader: its workers end before the reader does.
    FilePrefetcher prefetcher_;
};

// The current generation and the older ones still pinned, safe on any thread.
class MountGenerations {
public:
    MountGenerations(PrefetchLimits limits, PlacedInGeneration placed);

    std::shared_ptr<MountGeneration> current() const;
    // The generation an inode points into; null when it is gone.
    std::shared_ptr<MountGeneration> find(const InodePlace& place) const;

    // Makes a generation of `tree` and `archive` current; the one it replaces
    // reads ahead no more, and is handed back.
    std::shared_ptr<MountGeneration> makeCurrent(std::shared_ptr<const FileTree> tree,
                                                 std::unique_ptr<ServedArchive> archive);

    // Ends the read-ahead of every generation still alive.
    void stopAll();

private:
    PrefetchLimits limits_;
    PlacedInGeneration placed_;
    mutable std::mutex inUse_;
    std::uint32_t lastNumber_ = 0;
    std::shared_ptr<MountGeneration> current_;
    std::vector<std::weak_ptr<MountGeneration>> older_;
};

// An archive opened by the program and kept by it beyond the mount: shared
// without being owned.
std::shared_ptr<const LoadedArchive> borrowedArchive(const LoadedArchive& archive);
std::shared_ptr<const FileTree> borrowedTree(const FileTree& tree);
// An archive the mount opened itself, released when the last generation that serves it goes.
std::shared_ptr<const LoadedArchive> ownedArchive(std::unique_ptr<LoadedArchive> archive);
