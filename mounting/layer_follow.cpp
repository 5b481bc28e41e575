#include "mounting/layer_follow.h"

#include <new>
#include <utility>

#include "platform/file_identity.h"

namespace {

// A path that names nothing usable for a moment (between a removal and a
// rename, or while a file is written) is not worth a line.
constexpr auto kTroubleTold = std::chrono::seconds(1);
// Folder layers are walked once every so many looks: about once a second.
constexpr unsigned kFolderEvery = 4;

EntryNames ownNames(const EntryNames& names) {
    if (!names.converts()) return EntryNames();
    std::optional<EntryNames> own = EntryNames::convertingFrom(names.encoding());
    return own ? std::move(*own) : EntryNames();
}

bool sameFile(const platform::FileIdentity& one, const platform::FileIdentity& other) {
    return one.known && other.known && one.volume == other.volume && one.index == other.index;
}

}  // namespace

LayerFollower::LayerFollower(MountGenerations& generations, const EntryNames& names, StackOrder order,
                             FollowHooks hooks)
    : generations_(generations), names_(ownNames(names)), order_(order), hooks_(std::move(hooks)) {}

void LayerFollower::look() {
    const bool walkFolders = ++looks_ % kFolderEvery == 0;
    const std::shared_ptr<MountGeneration> current = generations_.current();
    const LayerStack& stack = current->stack();
    troubles_.resize(stack.layers().size());
    std::vector<std::string> replaced;
    bool changed = false;
    for (std::uint32_t layer = 0; layer < stack.layers().size(); ++layer) {
        const std::string& path = stack.layer(layer).path();
        if (const ServedArchive* archive = current->archiveLayer(layer)) {
            const platform::FileIdentity seen = platform::identifyFile(stack.layer(layer).location().c_str());
            if (!seen.known) return troubled(layer, path, ReplacementTrouble::missing);
            if (sameFile(seen, archive->identity)) continue;
            replaced.push_back(path);
            changed = true;
        } else if (walkFolders && folderChanged(*current, layer)) {
            changed = true;
        }
    }
    if (changed) {
        try {
            std::vector<std::unique_ptr<StackLayer>> layers = openLayers(stack);
            if (layers.empty()) return;
            auto next = std::make_shared<const LayerStack>(std::move(layers), order_, names_.form());
            const std::shared_ptr<MountGeneration> old = generations_.makeCurrent(std::move(next));
            if (hooks_.swapped) hooks_.swapped(*old, *generations_.current(), replaced);
        } catch (const std::bad_alloc&) {
            return;  // the old generation stays; the next look tries again
        }
    }
    troubles_.assign(troubles_.size(), Trouble{});
}

// Names, lengths and times: an edit that keeps all three is not seen.
bool LayerFollower::folderChanged(const MountGeneration& current, std::uint32_t layer) const {
    const StackLayer& served = current.stack().layer(layer);
    const std::vector<SideFile>& before = served.folderFiles().files;
    const FolderFiles now = readFolderFiles(served.location(), names_.form());
    if (now.files.size() != before.size()) return true;
    for (std::size_t at = 0; at < before.size(); ++at) {
        if (now.files[at].name != before[at].name || now.files[at].size != before[at].size) return true;
        if (!(stampOfFile(now.files[at].hostPath) == current.folderStamps(layer)[at])) return true;
    }
    return false;
}

// Every layer opened again; none when one cannot be, told as a trouble.
std::vector<std::unique_ptr<StackLayer>> LayerFollower::openLayers(const LayerStack& stack) {
    std::vector<std::unique_ptr<StackLayer>> layers;
    for (std::uint32_t layer = 0; layer < stack.layers().size(); ++layer) {
        const std::string& path = stack.layer(layer).path();
        const std::string& location = stack.layer(layer).location();
        LayerOpening opening = openLayer(path, names_, location);
        if (!opening.layer) {
            const bool there = platform::identifyFile(location.c_str()).known;
            troubled(layer, path, there ? ReplacementTrouble::notAnArchive : ReplacementTrouble::missing);
            return {};
        }
        layers.push_back(std::move(opening.layer));
    }
    return layers;
}

void LayerFollower::troubled(std::uint32_t layer, const std::string& path, ReplacementTrouble trouble) {
    Trouble& seen = troubles_[layer];
    const auto now = std::chrono::steady_clock::now();
    if (!seen.since) seen.since = now;
    if (seen.told || now - *seen.since < kTroubleTold) return;
    seen.told = true;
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
