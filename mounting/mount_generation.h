// What a mount serves, as generations: the opened layers, the tree they
// show, their readers and the read-ahead. A generation never changes once
// made; when a layer's path comes to name another file, or its file is
// rewritten in place, or a folder layer's files change, a new generation is
// made current, and an older one lives on only while an open file pins it,
// so that a file opened before keeps the bytes it had (while they are
// there: an archive rewritten in place has lost them).
//
// Inode numbers carry their generation in their high bits, the node plus
// one below, so that the kernel never takes a node of one generation for a
// node of another; the root is always inode 1, the current generation's.
#pragma once

#include <atomic>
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
#include "layering/layer_stack.h"
#include "mounting/entry_span_reader.h"
#include "mounting/file_prefetch.h"
#include "platform/file_stamp.h"
#include "platform/file_status.h"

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
InodePlace inodePlace(std::uint64_t inode);

// An archive layer as one generation serves it, read through its own reader.
struct ServedArchive {
    // `before`: the same layer in the generation served before, if any.
    ServedArchive(const StackLayer& layer, const SpanReaderLimits& limits, const ServedArchive* before);

    // The entry's first failure: true once, then false.
    bool firstFailure(std::int32_t entry);
    // The first time the file is found changed, by a read or by the watcher,
    // in this generation or any other that opened the file as it was.
    bool firstChange();
    // The first time the watcher finds the file rewritten in place.
    bool firstRewriteSeen();

    const std::string& path;  // as given
    const LoadedArchive& archive;
    const platform::FileStatus opened;  // the file as it was opened
    const platform::FileStamp stamp;    // its time is its files' time
    EntrySpanReader reader;

private:
    std::mutex toldInUse_;
    std::unordered_set<std::int32_t> toldBroken_;
    std::shared_ptr<std::atomic<bool>> toldChanged_;  // shared while the file is the one opened before
    std::atomic<bool> rewriteSeen_{false};
};

// Whether two statuses are of one file, whatever became of it.
bool sameFile(const platform::FileStatus& one, const platform::FileStatus& other);

// Where the bytes of a file a generation shows come from: an archive
// layer's entry, or a folder layer's file, read from the folder.
struct FileSource {
    ServedArchive* archive = nullptr;
    std::int32_t entry = -1;
    const std::string* hostPath = nullptr;
    platform::FileStamp stamp;  // its time
};

// The length and time of a folder's file as it is now; not known when it cannot be looked at.
platform::FileStamp stampOfFile(const std::string& hostPath);

// A file of a generation, read ahead and handed over.
using PlacedInGeneration =
    std::function<void(std::uint32_t generation, NodeIndex node, const unsigned char* bytes, std::size_t length)>;

// A stack of layers, each opened, and the tree it shows: with one archive
// layer its own tree, exactly the archive's mount; with more, or a folder,
// the tree of the stack's winners.
class MountGeneration : private PrefetchFiles {
public:
    // `before`: the generation served until now, if any, of the same layers.
    MountGeneration(std::uint32_t number, std::shared_ptr<const LayerStack> stack, const SpanReaderLimits& limits,
                    const PrefetchLimits& prefetch, const PlacedInGeneration& placed, const MountGeneration* before);

    std::uint32_t number() const { return number_; }
    const LayerStack& stack() const { return *stack_; }
    const FileTree& tree() const { return *tree_; }
    // The time of the folders: the newest of the layers' files'.
    const platform::FileStamp& time() const { return time_; }
    FilePrefetcher& prefetcher() { return prefetcher_; }

    FileSource sourceOf(NodeIndex file) const;
    // An archive layer's; null for a folder layer.
    const ServedArchive* archiveLayer(std::uint32_t layer) const { return archives_[layer].get(); }
    ServedArchive* archiveLayer(std::uint32_t layer) { return archives_[layer].get(); }
    // Each file of the tree whose bytes come from the layer.
    void forEachFileFrom(std::uint32_t layer, const std::function<void(NodeIndex)>& visit) const;
    // A folder layer's files' stamps when the generation was made, as its files are ordered.
    const std::vector<platform::FileStamp>& folderStamps(std::uint32_t layer) const { return folderStamps_[layer]; }

    // The node of `place`, when it lies in this generation's tree.
    std::optional<NodeIndex> nodeAt(const InodePlace& place) const;

    // The kernel's count of the lookups of this generation's inodes it holds:
    // while it holds one, it may ask for that node again, as for a file
    // open before a replacement. Counted before each reply that gives one.
    void lookedUp(std::uint64_t count = 1) { kernelLookups_.fetch_add(count, std::memory_order_relaxed); }
    // True once the kernel has forgotten every one.
    bool forgotten(std::uint64_t count);
    bool heldByKernel() const { return kernelLookups_.load(std::memory_order_acquire) > 0; }

    // Once another generation is current: nothing is read ahead, nothing
    // kept inflated, for the files still read from this one.
    void retire();

private:
    bool keepsWhole(NodeIndex node) const override;
    bool readsAheadWhole(NodeIndex node) const override;
    void prefetch(NodeIndex node, const EntrySpanReader::AheadBytes& use) override;

    std::uint32_t number_;
    std::shared_ptr<const LayerStack> stack_;
    bool servesLayerTree_;
    std::shared_ptr<const FileTree> tree_;
    std::vector<std::unique_ptr<ServedArchive>> archives_;
    std::vector<std::vector<platform::FileStamp>> folderStamps_;
    platform::FileStamp time_;
    std::atomic<std::uint64_t> kernelLookups_{0};
    // Last: its workers end before the readers do.
    FilePrefetcher prefetcher_;
};

// The current generation and the older ones still pinned, safe on any thread.
class MountGenerations {
public:
    MountGenerations(SpanReaderLimits limits, PlacedInGeneration placed);

    std::shared_ptr<MountGeneration> current() const;
    // The current generation and every older one still alive.
    std::vector<std::shared_ptr<MountGeneration>> alive() const;
    // The generation an inode points into; null when it is gone.
    std::shared_ptr<MountGeneration> generationOf(const InodePlace& place) const;

    // Makes a generation of `stack` current; the one it replaces is retired,
    // kept while the kernel holds any of its inodes, and handed back.
    std::shared_ptr<MountGeneration> makeCurrent(std::shared_ptr<const LayerStack> stack);

    // The kernel forgot `count` lookups of an inode: a retired generation it
    // holds nothing of any more goes, unless an open file pins it.
    void forget(const InodePlace& place, std::uint64_t count);

    // Ends the read-ahead of every generation still alive.
    void stopAll();

private:
    SpanReaderLimits limits_;
    PrefetchLimits prefetch_;
    PlacedInGeneration placed_;
    mutable std::mutex inUse_;
    std::uint32_t lastNumber_ = 0;
    std::shared_ptr<MountGeneration> current_;
    std::vector<std::shared_ptr<MountGeneration>> heldByKernel_;  // retired, their inodes still known
    std::vector<std::weak_ptr<MountGeneration>> older_;           // retired, pinned by open files alone
};

// A stack opened by the program and kept by it beyond the mount: shared
// without being owned.
std::shared_ptr<const LayerStack> borrowedStack(const LayerStack& stack);
