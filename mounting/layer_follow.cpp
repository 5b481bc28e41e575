#include "mounting/layer_follow.h"

#include <new>
#include <utility>

#include "platform/file_identity.h"
#include "platform/file_status.h"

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

// What an archive layer's path names now: a file's status, or, when it came
// to name a folder, that folder's identity alone; not known when nothing.
platform::FileStatus pathStatus(const std::string& location) {
    platform::FileStatus status = platform::fileStatus(location);
    if (status.known) return status;
    const platform::FileIdentity folder = platform::identifyFile(location.c_str());
    if (!folder.known) return status;
    status.volume = folder.volume;
    status.index = folder.index;
    status.known = true;
    return status;
}

// The file an archive layer served, rewritten: the path names it still, its
// times or length changed; or, whatever the path names now, the file open
// is no longer as it was opened.
bool rewritten(ServedArchive& archive, const platform::FileStatus& now) {
    return archive.reader.changed() || (sameFile(now, archive.opened) && !(now == archive.opened));
}

}  // namespace

LayerFollower::LayerFollower(MountGenerations& generations, const EntryNames& names, StackOrder order,
                             FollowHooks hooks)
    : generations_(generations), names_(ownNames(names)), order_(order), hooks_(std::move(hooks)) {}

void LayerFollower::look() {
    const bool walkFolders = ++looks_ % kFolderEvery == 0;
    const std::shared_ptr<MountGeneration> current = generations_.current();
    const LayerStack& stack = current->stack();
    watched_.resize(stack.layers().size());
    const Seen seen = lookAtArchives(*current);
    for (std::uint32_t layer = 0; walkFolders && layer < stack.layers().size(); ++layer)
        if (!current->archiveLayer(layer) && folderChanged(*current, layer)) folderChangeSeen_ = true;
    if (!seen.changed && !folderChangeSeen_) {
        watched_.assign(watched_.size(), Watched{});
        return;
    }
    if (seen.still) serveAgain(*current, seen);
}

// An archive layer that differs from the file served is waited for until
// it stands still; one rewritten in place reads no more from the first look
// that sees it.
LayerFollower::Seen LayerFollower::lookAtArchives(MountGeneration& current) {
    Seen seen;
    seen.statuses.resize(current.stack().layers().size());
    for (std::uint32_t layer = 0; layer < seen.statuses.size(); ++layer) {
        ServedArchive* archive = current.archiveLayer(layer);
        if (!archive) continue;
        Watched& watched = watched_[layer];
        const platform::FileStatus now = pathStatus(current.stack().layer(layer).location());
        seen.statuses[layer] = now;
        const bool inPlace = rewritten(*archive, now);
        if (!inPlace && now == archive->opened) {
            watched.last.reset();
            watched.troubledSince.reset();
            continue;
        }
        seen.changed = true;
        seen.changedArchives.push_back(archive->path);
        if (inPlace) noticeRewrite(*archive, now);
        if (watched.last != now) {
            watched.last = now;
            watched.troubledSince.reset();  // a file being written is no trouble yet
            seen.still = false;
        }
    }
    return seen;
}

// Every generation alive that opened the file as it was before reads it no
// more: its bytes are no longer there.
void LayerFollower::noticeRewrite(const ServedArchive& served, const platform::FileStatus& now) {
    for (const std::shared_ptr<MountGeneration>& generation : generations_.alive()) {
        for (std::uint32_t layer = 0; layer < generation->stack().layers().size(); ++layer) {
            ServedArchive* archive = generation->archiveLayer(layer);
            if (!archive || !sameFile(archive->opened, served.opened) || !rewritten(*archive, now)) continue;
            if (!archive->firstRewriteSeen()) continue;
            archive->reader.markChanged();
            if (hooks_.rewritten) hooks_.rewritten(*generation, layer);
        }
    }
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

// The layers opened again into the generation served from now on, unless
// an archive opened is not the file this look saw: it changed meanwhile,
// and is waited for again.
void LayerFollower::serveAgain(const MountGeneration& current, const Seen& seen) {
    try {
        std::vector<std::unique_ptr<StackLayer>> layers = openLayers(current);
        if (layers.empty()) return;
        for (std::uint32_t layer = 0; layer < layers.size(); ++layer) {
            const LoadedArchive* archive = layers[layer]->archive();
            if (archive && current.archiveLayer(layer) &&
                !(platform::fileStatusOf(archive->archiveStream.file) == seen.statuses[layer]))
                return;
        }
        auto next = std::make_shared<const LayerStack>(std::move(layers), order_, names_.form());
        const std::shared_ptr<MountGeneration> old = generations_.makeCurrent(std::move(next));
        if (hooks_.swapped) hooks_.swapped(*old, *generations_.current(), seen.changedArchives);
    } catch (const std::bad_alloc&) {
        return;  // the old generation stays; the next look tries again
    }
    watched_.assign(watched_.size(), Watched{});
    folderChangeSeen_ = false;
}

// Every layer opened again, those that changed first: none when one cannot
// be, told as a trouble, so that a path that names nothing usable costs no
// opening of the others at each look.
std::vector<std::unique_ptr<StackLayer>> LayerFollower::openLayers(const MountGeneration& current) {
    const LayerStack& stack = current.stack();
    std::vector<std::uint32_t> order;
    for (std::uint32_t layer = 0; layer < stack.layers().size(); ++layer)
        if (watched_[layer].last) order.push_back(layer);
    for (std::uint32_t layer = 0; layer < stack.layers().size(); ++layer)
        if (!watched_[layer].last) order.push_back(layer);
    std::vector<std::unique_ptr<StackLayer>> layers(stack.layers().size());
    for (const std::uint32_t layer : order) {
        const std::string& location = stack.layer(layer).location();
        LayerOpening opening = openLayer(stack.layer(layer).path(), names_, location);
        if (!opening.layer) {
            const bool there = platform::identifyFile(location.c_str()).known;
            troubled(current, layer, there ? ReplacementTrouble::notAnArchive : ReplacementTrouble::missing);
            return {};
        }
        layers[layer] = std::move(opening.layer);
    }
    return layers;
}

void LayerFollower::troubled(const MountGeneration& current, std::uint32_t layer, ReplacementTrouble trouble) {
    Watched& watched = watched_[layer];
    const auto now = std::chrono::steady_clock::now();
    if (!watched.troubledSince) watched.troubledSince = now;
    if (watched.told || now - *watched.troubledSince < kTroubleTold) return;
    watched.told = true;
    const ServedArchive* archive = current.archiveLayer(layer);
    if (hooks_.unusable) hooks_.unusable(current.stack().layer(layer).path(), trouble, archive && archive->reader.changed());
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
