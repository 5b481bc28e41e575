// A mount follows its layers. `update` writes a new archive and renames it
// over the old, so an archive layer's path comes to name another file while
// the mount still holds the old one open; a folder layer's files change as
// they are edited. A thread of its own looks at each archive layer's path a
// few times a second, and walks each folder layer about once a second; on a
// change the layers are opened again into a generation made current. A
// layer that cannot be opened leaves the old generation served, told once
// it stays so.
//
// An archive changed in place keeps its identity: it is no replacement, and
// its reads tell the change.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "layering/layer_stack.h"
#include "mounting/mount_generation.h"
#include "names/entry_names.h"

enum class ReplacementTrouble {
    missing,       // the path names nothing
    notAnArchive,  // it names a file that does not open as an archive
};

struct FollowHooks {
    // On the watcher's thread, once `current` serves in place of `replaced`;
    // `replacedArchives` are the paths of the archive layers replaced, if any.
    std::function<void(const MountGeneration& replaced, const MountGeneration& current,
                       const std::vector<std::string>& replacedArchives)>
        swapped;
    // Once a layer's path has named nothing usable for a while; again only
    // after a good generation came.
    std::function<void(const std::string& path, ReplacementTrouble trouble)> unusable;
};

class LayerFollower {
public:
    LayerFollower(MountGenerations& generations, const EntryNames& names, StackOrder order, FollowHooks hooks);

    // One look at the current generation's layers.
    void look();

private:
    struct Trouble {
        std::optional<std::chrono::steady_clock::time_point> since;
        bool told = false;
    };

    bool folderChanged(const MountGeneration& current, std::uint32_t layer) const;
    std::vector<std::unique_ptr<StackLayer>> openLayers(const LayerStack& stack);
    void troubled(std::uint32_t layer, const std::string& path, ReplacementTrouble trouble);

    MountGenerations& generations_;
    EntryNames names_;  // the watcher's own: a converter serves one thread at a time
    StackOrder order_;
    FollowHooks hooks_;
    std::vector<Trouble> troubles_;  // by layer
    unsigned looks_ = 0;
};

// A thread that calls `look` every `every` until stopped.
class PeriodicLook {
public:
    PeriodicLook(std::chrono::milliseconds every, std::function<void()> look);
    ~PeriodicLook();
    PeriodicLook(const PeriodicLook&) = delete;
    PeriodicLook& operator=(const PeriodicLook&) = delete;

    // Waits for a look under way to end; no look starts from then on.
    void stop();

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};
