#include "mounting/mount_generation.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::uint64_t kNodeMask = (std::uint64_t{1} << kInodeNodeBits) - 1;

}  // namespace

std::uint64_t inodeOf(std::uint32_t generation, NodeIndex node) {
    if (node == kRootNode) return kRootInode;
    return (std::uint64_t{generation & kGenerationMask} << kInodeNodeBits) | (std::uint64_t{node} + 1);
}

InodePlace placeOf(std::uint64_t inode) {
    if (inode == kRootInode) return {true, 0, kRootNode};
    const std::uint64_t node = inode & kNodeMask;
    // 0 below the generation is no node; a node past 32 bits is none of ours.
    if (node == 0 || node - 1 > NodeIndex(-1)) return {false, 0, NodeIndex(-1)};
    return {false, static_cast<std::uint32_t>(inode >> kInodeNodeBits), static_cast<NodeIndex>(node - 1)};
}

ServedArchive::ServedArchive(std::string path, std::shared_ptr<const LoadedArchive> opened, const SpanReaderLimits& limits)
    : path(std::move(path)), archive(std::move(opened)), identity(archive->archiveStream.identity),
      stamp(archive->archiveStream.file.stamp()), reader(*archive, limits) {}

bool ServedArchive::firstFailure(std::int32_t entry) {
    const std::lock_guard<std::mutex> lock(toldInUse_);
    return toldBroken_.insert(entry).second;
}

bool ServedArchive::firstChange() {
    const std::lock_guard<std::mutex> lock(toldInUse_);
    return !std::exchange(toldChanged_, true);
}

MountGeneration::MountGeneration(std::uint32_t number, std::shared_ptr<const FileTree> tree,
                                 std::unique_ptr<ServedArchive> archive, const PrefetchLimits& limits,
                                 const PlacedInGeneration& placed)
    : number_(number), tree_(std::move(tree)), archive_(std::move(archive)),
      prefetcher_(*tree_, archive_->reader, limits,
                  placed ? FilePrefetcher::Placed([placed, number](NodeIndex node, const unsigned char* bytes,
                                                                   std::size_t length) { placed(number, node, bytes, length); })
                         : FilePrefetcher::Placed()) {}

std::optional<NodeIndex> MountGeneration::nodeAt(const InodePlace& place) const {
    if (place.root) return kRootNode;
    if (place.generation != (number_ & kGenerationMask) || place.node >= tree_->nodeCount()) return std::nullopt;
    return place.node;
}

MountGenerations::MountGenerations(PrefetchLimits limits, PlacedInGeneration placed)
    : limits_(limits), placed_(std::move(placed)) {}

std::shared_ptr<MountGeneration> MountGenerations::current() const {
    const std::lock_guard<std::mutex> lock(inUse_);
    return current_;
}

std::shared_ptr<MountGeneration> MountGenerations::find(const InodePlace& place) const {
    const std::lock_guard<std::mutex> lock(inUse_);
    if (place.root || (current_ && current_->nodeAt(place))) return current_;
    for (const std::weak_ptr<MountGeneration>& older : older_)
        if (std::shared_ptr<MountGeneration> alive = older.lock(); alive && alive->nodeAt(place)) return alive;
    return nullptr;
}

std::shared_ptr<MountGeneration> MountGenerations::makeCurrent(std::shared_ptr<const FileTree> tree,
                                                               std::unique_ptr<ServedArchive> archive) {
    std::shared_ptr<MountGeneration> replaced;
    {
        const std::lock_guard<std::mutex> lock(inUse_);
        // Numbers from 1 on: a node of generation 0 would be inode 1 below the root.
        lastNumber_ = (lastNumber_ % kGenerationMask) + 1;
        std::erase_if(older_, [](const std::weak_ptr<MountGeneration>& older) { return older.expired(); });
        replaced = std::exchange(current_, std::make_shared<MountGeneration>(lastNumber_, std::move(tree),
                                                                             std::move(archive), limits_, placed_));
        if (replaced) older_.push_back(replaced);
    }
    if (replaced) replaced->prefetcher().stop();
    return replaced;
}

void MountGenerations::stopAll() {
    std::vector<std::shared_ptr<MountGeneration>> alive;
    {
        const std::lock_guard<std::mutex> lock(inUse_);
        if (current_) alive.push_back(current_);
        for (const std::weak_ptr<MountGeneration>& older : older_)
            if (std::shared_ptr<MountGeneration> held = older.lock()) alive.push_back(std::move(held));
    }
    for (const std::shared_ptr<MountGeneration>& generation : alive) generation->prefetcher().stop();
}

std::shared_ptr<const LoadedArchive> borrowedArchive(const LoadedArchive& archive) {
    return std::shared_ptr<const LoadedArchive>(&archive, [](const LoadedArchive*) {});
}

std::shared_ptr<const FileTree> borrowedTree(const FileTree& tree) {
    return std::shared_ptr<const FileTree>(&tree, [](const FileTree*) {});
}

std::shared_ptr<const LoadedArchive> ownedArchive(std::unique_ptr<LoadedArchive> archive) {
    return std::shared_ptr<const LoadedArchive>(archive.release(), [](LoadedArchive* owned) {
        releaseArchive(*owned);
        delete owned;
    });
}
