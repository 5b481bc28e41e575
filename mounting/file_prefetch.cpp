#include "mounting/file_prefetch.h"

#include <utility>

FilePrefetcher::FilePrefetcher(const FileTree& tree, PrefetchFiles& files, PrefetchLimits limits, Placed placed)
    : tree_(tree), files_(files), limits_(limits), placed_(std::move(placed)) {}

FilePrefetcher::~FilePrefetcher() {
    stop();
}

void FilePrefetcher::stop() {
    std::vector<std::thread> workers;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        workers.swap(workers_);
    }
    wake_.notify_all();
    for (std::thread& worker : workers) worker.join();
}

// A file the workers already took is passed with everything before it; any
// other file starts the walk again from there.
//
// The workers start with the first file read, not before: a mount that goes
// into the background is made before the process forks, and threads do not
// cross a fork.
void FilePrefetcher::started(NodeIndex node) {
    bool wake = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (workers_.empty() && !stopping_)
            for (unsigned n = 0; n < limits_.workers; ++n) workers_.emplace_back([this] { work(); });
        std::size_t passed = 0;
        while (passed < ahead_.size() && ahead_[passed].node != node) ++passed;
        if (passed == ahead_.size()) {
            ahead_.clear();
            bytesAhead_ = 0;
            next_ = fileAfter(node);
            wake = true;
        } else {
            for (std::size_t n = 0; n <= passed; ++n) {
                bytesAhead_ -= ahead_.front().bytes;
                ahead_.pop_front();
            }
            wake = bytesAhead_ <= limits_.bytesAhead / 2 && ahead_.size() <= limits_.filesAhead / 2;
        }
    }
    if (wake) wake_.notify_all();
}

void FilePrefetcher::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        const std::optional<NodeIndex> node = claimNext();
        if (!node) {
            wake_.wait(lock);
            continue;
        }
        lock.unlock();
        if (placed_)
            files_.prefetch(*node, [&](const unsigned char* bytes, std::size_t length) { placed_(*node, bytes, length); });
        else
            files_.prefetch(*node, {});
        lock.lock();
    }
}

// Files the reader's cache does not keep whole are walked past, counted
// only against the number of files ahead. Called with the mutex held.
std::optional<NodeIndex> FilePrefetcher::claimNext() {
    while (next_ && ahead_.size() < limits_.filesAhead && bytesAhead_ < limits_.bytesAhead) {
        const NodeIndex node = *next_;
        next_ = fileAfter(node);
        const bool worthIt = placed_ ? files_.readsAheadWhole(node) : files_.keepsWhole(node);
        const std::uint64_t bytes = worthIt ? tree_.sizeOf(tree_.node(node)) : 0;
        ahead_.push_back({node, bytes});
        bytesAhead_ += bytes;
        if (worthIt) return node;
    }
    return std::nullopt;
}

// The file after `node` in the order `find` walks the tree: a folder's
// children in listing order, each folder entered where it is met.
std::optional<NodeIndex> FilePrefetcher::fileAfter(NodeIndex node) const {
    NodeIndex at = node;
    while (at != kRootNode) {
        const NodeIndex parentIndex = tree_.node(at).parent;
        const TreeNode& parent = tree_.node(parentIndex);
        if (at + 1 >= parent.first + parent.count) {
            at = parentIndex;
            continue;
        }
        ++at;
        while (tree_.node(at).folder && tree_.node(at).count > 0) at = tree_.node(at).first;
        if (!tree_.node(at).folder) return at;
    }
    return std::nullopt;
}
