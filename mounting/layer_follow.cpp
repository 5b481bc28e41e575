#include "mounting/layer_follow.h"

#include <new>
#include <utility>

#include "archive/open_archive.h"

namespace {

// A path that names nothing usable for a moment (between a removal and a
// rename, or while a file is written) is not worth a line.
constexpr auto kTroubleTold = std::chrono::seconds(1);

EntryNames ownNames(const EntryNames& names) {
    if (!names.converts()) return EntryNames();
    std::optional<EntryNames> own = EntryNames::convertingFrom(names.encoding());
    return own ? std::move(*own) : EntryNames();
}

bool sameFile(const platform::FileIdentity& one, const platform::FileIdentity& other) {
    return one.known && other.known && one.volume == other.volume && one.index == other.index;
}

}  // namespace

LayerFollower::LayerFollower(MountGenerations& generations, const EntryNames& names, SpanReaderLimits limits,
                             FollowHooks hooks)
    : generations_(generations), names_(ownNames(names)), limits_(limits), hooks_(std::move(hooks)) {}

void LayerFollower::look() {
    const std::shared_ptr<MountGeneration> current = generations_.current();
    const std::string& path = current->archive().path;
    const platform::FileIdentity seen = platform::identifyFile(path.c_str());
    if (sameFile(seen, current->archive().identity)) {
        troubleSince_.reset();
        troubleTold_ = false;
        return;
    }
    if (!seen.known) return troubled(path, ReplacementTrouble::missing);
    if (!replace(*current, seen)) return troubled(path, ReplacementTrouble::notAnArchive);
    troubleSince_.reset();
    troubleTold_ = false;
}

// The file opened must be the one seen: another rename may come between.
bool LayerFollower::replace(const MountGeneration& current, const platform::FileIdentity& seen) {
    const std::string& path = current.archive().path;
    try {
        auto opened = std::make_unique<LoadedArchive>();
        const bool usable = openArchive(*opened, path.c_str()) == ArchiveOpening::opened &&
                            sameFile(opened->archiveStream.identity, seen);
        std::shared_ptr<const LoadedArchive> archive = ownedArchive(std::move(opened));
        if (!usable) return false;
        auto tree = std::make_shared<const FileTree>(FileTree::build(*archive, names_));
        auto served = std::make_unique<ServedArchive>(path, std::move(archive), limits_);
        const std::shared_ptr<MountGeneration> replaced = generations_.makeCurrent(std::move(tree), std::move(served));
        if (hooks_.swapped) hooks_.swapped(*replaced, *generations_.current());
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void LayerFollower::troubled(const std::string& path, ReplacementTrouble trouble) {
    const auto now = std::chrono::steady_clock::now();
    if (!troubleSince_) troubleSince_ = now;
    if (troubleTold_ || now - *troubleSince_ < kTroubleTold) return;
    troubleTold_ = true;
    if (hooks_.unusable) hooks_.unusable(path, trouble);
}

PeriodicLook::PeriodicLook(std::chrono::milliseconds every, std::function<void()> look)
    : thread_([this, every, look = std::move(look)] {
          std::unique_lock<std::mutex> lock(mutex_);
          while (!wake_.wait_for(lock, every, [this] { return stopping_; })) {
              lock.unlock();
              look();
              lock.lock();
          }
      }) {}

PeriodicLook::~PeriodicLook() {
    stop();
}

void PeriodicLook::stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}
