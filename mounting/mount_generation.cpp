/*
 * Numbers a mount's tree nodes as inodes tagged with a generation, and keeps each generation of a
 * layer stack alive while it is current, held by kernel lookups, or referenced elsewhere. A
 * MountGeneration pairs a stack with the tree it serves, one ServedArchive per archive layer (null
 * for folder layers), and file stamps per folder file, and resolves a node to the archive entry or
 * host file that serves it. MountGenerations swaps in new generations under one mutex, keeps
 * replaced ones in a list of weak references and, while the kernel still holds lookups into one, a
 * strong list. An inode is routed back to its generation through inodePlace and nodeAt.
 */
#include "mounting/mount_generation.h"

#include <algorithm>
#include <utility>

#include "platform/positioned_file.h"

namespace {

// The low kInodeNodeBits bits of an inode carry the node plus one; the bits above carry the
// generation.
constexpr std::uint64_t kNodeMask = (std::uint64_t{1} << kInodeNodeBits) - 1;

}  // namespace

// For generation 3 and node 0 this gives (3 << kInodeNodeBits) | 1, so a node's part is never 0
// and inodePlace can tell it from no node.
std::uint64_t inodeOf(std::uint32_t generation, NodeIndex node) {
    if (node == kRootNode) return kRootInode;
    return (std::uint64_t{generation & kGenerationMask} << kInodeNodeBits) | (std::uint64_t{node} + 1);
}

InodePlace inodePlace(std::uint64_t inode) {
    // The root belongs to no generation: any generation serving the root answers it.
    if (inode == kRootInode) return {true, 0, kRootNode};
    const std::uint64_t node = inode & kNodeMask;
    // 0 below the generation is no node; a node past 32 bits is none of ours.
    if (node == 0 || node - 1 > NodeIndex(-1)) return {false, 0, NodeIndex(-1)};
    return {false, static_cast<std::uint32_t>(inode >> kInodeNodeBits), static_cast<NodeIndex>(node - 1)};
}

// A layer opened again, its file as it was, shares the telling of its change
// with the generation before: an older generation pinned by an open file
// meets the same change.
ServedArchive::ServedArchive(const StackLayer& layer, const SpanReaderLimits& limits, const ServedArchive* before)
    : path(layer.path()), archive(*layer.archive()), opened(platform::fileStatusOf(archive.archiveStream.file)),
      stamp(archive.archiveStream.file.stamp()), reader(archive, limits) {
    // The flag is shared only when the file opened now has the same status as before and the
    // earlier reader has not been marked changed, so a change already told is not inherited by a
    // file opened afresh.
    const bool asBefore = before && opened.known && before->opened == opened && !before->reader.changed();
    toldChanged_ = asBefore ? before->toldChanged_ : std::make_shared<std::atomic<bool>>(false);
}

// True only the first time an entry is reported broken; the set is guarded because readers on
// several threads may fail at once.
bool ServedArchive::firstFailure(std::int32_t entry) {
    const std::lock_guard<std::mutex> lock(toldInUse_);
    return toldBroken_.insert(entry).second;
}

// The flag may be shared with earlier generations, so of all generations opened on the same file
// only one caller gets true.
bool ServedArchive::firstChange() {
    return !toldChanged_->exchange(true);
}

// Unlike the change flag this one is this ServedArchive's own, so each generation marks its reader
// changed once.
bool ServedArchive::firstRewriteSeen() {
    return !rewriteSeen_.exchange(true);
}

bool sameFile(const platform::FileStatus& one, const platform::FileStatus& other) {
    // Two unknown statuses are never the same file, even if their other fields match.
    return one.known && other.known && one.volume == other.volume && one.index == other.index;
}

// A file that cannot be opened gives a default stamp, which newer() passes over when the other
// stamp is known.
platform::FileStamp stampOfFile(const std::string& hostPath) {
    platform::PositionedFile file;
    return file.open(hostPath.c_str()) ? file.stamp() : platform::FileStamp{};
}

namespace {

bool servesLayerTree(const LayerStack& stack) {
    return stack.layers().size() == 1 && stack.layer(0).kind() == LayerKind::archive;
}

// One archive alone shows its own tree; a stack the tree of its winners.
std::shared_ptr<const FileTree> servedTree(const std::shared_ptr<const LayerStack>& stack) {
    // Aliasing constructor: the pointer shows the layer's tree but owns the stack, so the tree
    // lives as long as the stack.
    if (servesLayerTree(*stack)) return std::shared_ptr<const FileTree>(stack, &stack->layer(0).tree());
    return std::make_shared<const FileTree>(stack->tree());
}

// The bytes an archive's entries hold once inflated.
std::uint64_t decodedBytes(const LoadedArchive& archive) {
    std::uint64_t total = 0;
    for (std::int32_t i = 0; i < archive.entryCount; ++i) total += archive.entries[i].size;
    return total;
}

// The cache of inflated entries is the mount's, however many archives it
// serves: each archive layer's reader has the share of it that its entries
// make of all the layers' bytes.
std::vector<SpanReaderLimits> sharedLimits(const LayerStack& stack, const SpanReaderLimits& limits) {
    // Example: cacheBytes 1000, archive layers of 300 and 100 decoded bytes and one folder layer
    // give shares 750, 250 and 0; the cast truncates toward zero.
    std::vector<std::uint64_t> bytes;
    long double total = 0;
    for (const std::unique_ptr<StackLayer>& layer : stack.layers()) {
        bytes.push_back(layer->archive() ? decodedBytes(*layer->archive()) : 0);
        total += static_cast<long double>(bytes.back());
    }
    std::vector<SpanReaderLimits> shares(bytes.size(), limits);
    // When no layer has decoded bytes, every layer keeps the whole limit.
    for (std::size_t i = 0; i < bytes.size() && total > 0; ++i)
        shares[i].cacheBytes = static_cast<std::uint64_t>(static_cast<long double>(limits.cacheBytes) *
                                                          static_cast<long double>(bytes[i]) / total);
    return shares;
}

const platform::FileStamp& newer(const platform::FileStamp& one, const platform::FileStamp& other) {
    // An unknown stamp loses to the other; between two known stamps with equal modification times,
    // the first wins.
    return !one.known || (other.known && other.modified > one.modified) ? other : one;
}

}  // namespace

MountGeneration::MountGeneration(std::uint32_t number, std::shared_ptr<const LayerStack> stack,
                                 const SpanReaderLimits& limits, const PrefetchLimits& prefetch,
                                 const PlacedInGeneration& placed, const MountGeneration* before)
    : number_(number), stack_(std::move(stack)), servesLayerTree_(servesLayerTree(*stack_)), tree_(servedTree(stack_)),
      prefetcher_(*tree_, *this, prefetch,
                  placed ? FilePrefetcher::Placed([placed, number](NodeIndex node, const unsigned char* bytes,
                                                                   std::size_t length) { placed(number, node, bytes, length); })
                         : FilePrefetcher::Placed()) {
    const std::vector<SpanReaderLimits> shares = sharedLimits(*stack_, limits);
    for (std::size_t at = 0; at < stack_->layers().size(); ++at) {
        const std::unique_ptr<StackLayer>& layer = stack_->layers()[at];
        std::vector<platform::FileStamp> stamps;
        if (layer->kind() == LayerKind::archive) {
            // A layer is matched with the earlier generation's by its position in the stack, so
            // its change flag can carry over.
            const ServedArchive* same = before && at < before->archives_.size() ? before->archives_[at].get() : nullptr;
            archives_.push_back(std::make_unique<ServedArchive>(*layer, shares[at], same));
            time_ = newer(time_, archives_.back()->stamp);
        } else {
            archives_.push_back(nullptr);
            for (const SideFile& file : layer->folderFiles().files) {
                stamps.push_back(stampOfFile(file.hostPath));
                time_ = newer(time_, stamps.back());
            }
        }
        // One entry per layer, empty for archives, so folderStamps_[layer][item] lines up with the
        // folder's file list.
        folderStamps_.push_back(std::move(stamps));
    }
}

FileSource MountGeneration::sourceOf(NodeIndex file) const {
    // With a lone archive a node's first is the archive entry; otherwise it indexes the stack's
    // files, which name the winning layer and its node.
    const std::uint32_t first = tree_->node(file).first;
    if (servesLayerTree_) return {archives_[0].get(), static_cast<std::int32_t>(first), nullptr, archives_[0]->stamp};
    const LayerNode& from = stack_->files()[first].from;
    const StackLayer& layer = stack_->layer(from.layer);
    const std::uint32_t item = layer.tree().node(from.node).first;
    if (ServedArchive* archive = archives_[from.layer].get())
        return {archive, static_cast<std::int32_t>(item), nullptr, archive->stamp};
    // A folder file is served from its host path with the stamp taken when this generation was
    // made.
    return {nullptr, -1, &layer.folderFiles().files[item].hostPath, folderStamps_[from.layer][item]};
}

void MountGeneration::forEachFileFrom(std::uint32_t layer, const std::function<void(NodeIndex)>& visit) const {
    for (NodeIndex node = 0; node < tree_->nodeCount(); ++node) {
        const TreeNode& file = tree_->node(node);
        if (file.folder) continue;
        // A lone archive has only layer 0; in a stack only files won from the given layer are
        // visited.
        if (servesLayerTree_ ? layer == 0 : stack_->files()[file.first].from.layer == layer) visit(node);
    }
}

// A folder layer's files are read from the folder as they are then: nothing is read ahead.
bool MountGeneration::keepsWhole(NodeIndex node) const {
    const FileSource source = sourceOf(node);
    return source.archive && source.archive->reader.keepsWhole(source.entry);
}

bool MountGeneration::readsAheadWhole(NodeIndex node) const {
    const FileSource source = sourceOf(node);
    return source.archive && source.archive->reader.readsAheadWhole(source.entry);
}

void MountGeneration::prefetch(NodeIndex node, const EntrySpanReader::AheadBytes& use) {
    const FileSource source = sourceOf(node);
    if (source.archive) source.archive->reader.prefetch(source.entry, use);
}

// Returns true once no kernel lookups remain, so the caller may let the generation go.
bool MountGeneration::forgotten(std::uint64_t count) {
    std::uint64_t held = kernelLookups_.load(std::memory_order_relaxed);
    // Never below zero, whatever the kernel says of lookups counted before a failed reply.
    while (!kernelLookups_.compare_exchange_weak(held, held > count ? held - count : 0, std::memory_order_acq_rel)) {
    }
    // Example: with 3 held and a count of 5, the count becomes 0 and the result is true.
    return held <= count;
}

void MountGeneration::retire() {
    // The prefetcher stops first, so it inflates nothing into the caches after they are dropped.
    prefetcher_.stop();
    for (const std::unique_ptr<ServedArchive>& archive : archives_)
        if (archive) archive->reader.dropCache();
}

std::optional<NodeIndex> MountGeneration::nodeAt(const InodePlace& place) const {
    if (place.root) return kRootNode;
    // Generation numbers are compared masked, as inodeOf stored them; a node past the tree belongs
    // to no generation here.
    if (place.generation != (number_ & kGenerationMask) || place.node >= tree_->nodeCount()) return std::nullopt;
    return place.node;
}

MountGenerations::MountGenerations(SpanReaderLimits limits, PlacedInGeneration placed)
    : limits_(limits), placed_(std::move(placed)) {
    // Well within the cache, so that what is inflated ahead is still there when read.
    prefetch_.bytesAhead = std::min(prefetch_.bytesAhead, limits.cacheBytes / 4);
}

std::shared_ptr<MountGeneration> MountGenerations::current() const {
    const std::lock_guard<std::mutex> lock(inUse_);
    return current_;
}

std::vector<std::shared_ptr<MountGeneration>> MountGenerations::alive() const {
    std::vector<std::shared_ptr<MountGeneration>> alive;
    // Duplicates are skipped because the current generation, the held list and the older list may
    // each hold the same one.
    const auto add = [&alive](std::shared_ptr<MountGeneration> generation) {
        if (generation && std::find(alive.begin(), alive.end(), generation) == alive.end())
            alive.push_back(std::move(generation));
    };
    const std::lock_guard<std::mutex> lock(inUse_);
    add(current_);
    for (const std::shared_ptr<MountGeneration>& held : heldByKernel_) add(held);
    for (const std::weak_ptr<MountGeneration>& older : older_) add(older.lock());
    return alive;
}

std::shared_ptr<MountGeneration> MountGenerations::generationOf(const InodePlace& place) const {
    const std::lock_guard<std::mutex> lock(inUse_);
    // The current generation is tried first, then those held by the kernel, then older ones still
    // referenced.
    if (place.root || (current_ && current_->nodeAt(place))) return current_;
    for (const std::shared_ptr<MountGeneration>& held : heldByKernel_)
        if (held->nodeAt(place)) return held;
    for (const std::weak_ptr<MountGeneration>& older : older_)
        if (std::shared_ptr<MountGeneration> alive = older.lock(); alive && alive->nodeAt(place)) return alive;
    return nullptr;
}

// The generation is made before the lock is taken: a stack's tree takes a
// while. Generations are made on one thread at a time: the program's, then
// the watcher's.
std::shared_ptr<MountGeneration> MountGenerations::makeCurrent(std::shared_ptr<const LayerStack> stack) {
    // Numbers from 1 on: a node of generation 0 would be inode 1 below the root.
    const std::uint32_t number = (lastNumber_ % kGenerationMask) + 1;
    // Passed as the one before, so each ServedArchive can share its change flag with the same
    // layer before it.
    const std::shared_ptr<MountGeneration> before = current();
    auto made = std::make_shared<MountGeneration>(number, std::move(stack), limits_, prefetch_, placed_, before.get());
    std::shared_ptr<MountGeneration> replaced;
    {
        const std::lock_guard<std::mutex> lock(inUse_);
        lastNumber_ = number;
        // Expired weak references are pruned at each swap, so the list grows only with generations
        // still alive.
        std::erase_if(older_, [](const std::weak_ptr<MountGeneration>& older) { return older.expired(); });
        replaced = std::exchange(current_, std::move(made));
        if (replaced) older_.push_back(replaced);
        // Kept strongly while the kernel still has lookups into it; forget drops it once they are
        // all forgotten.
        if (replaced && replaced->heldByKernel()) heldByKernel_.push_back(replaced);
    }
    // Retired outside the lock, so finding generations is not blocked while the prefetcher stops.
    if (replaced) replaced->retire();
    return replaced;
}

void MountGenerations::forget(const InodePlace& place, std::uint64_t count) {
    if (place.root) return;
    std::shared_ptr<MountGeneration> gone;  // let go of once the lock is
    const std::lock_guard<std::mutex> lock(inUse_);
    if (current_ && current_->nodeAt(place)) {
        // The current generation's count goes down, but it stays current whatever that count
        // reaches.
        current_->forgotten(count);
        return;
    }
    const auto held = std::find_if(heldByKernel_.begin(), heldByKernel_.end(),
                                   [&](const std::shared_ptr<MountGeneration>& one) { return one->nodeAt(place).has_value(); });
    if (held == heldByKernel_.end() || !(*held)->forgotten(count)) return;
    // gone is declared before the lock guard, so the guard is released before a last reference
    // here destroys the generation.
    gone = std::move(*held);
    heldByKernel_.erase(held);
}

void MountGenerations::stopAll() {
    // alive() copies the generations under the lock; each prefetcher is stopped after the lock is
    // released.
    for (const std::shared_ptr<MountGeneration>& generation : alive()) generation->prefetcher().stop();
}

std::shared_ptr<const LayerStack> borrowedStack(const LayerStack& stack) {
    // The deleter does nothing: the caller keeps the stack alive for as long as any copy of this
    // pointer is used.
    return std::shared_ptr<const LayerStack>(&stack, [](const LayerStack*) {});
}
