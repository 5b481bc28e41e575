// A mount follows its layers. `update` writes a new archive and renames it
// over the old, so an archive layer's path comes to name another file while
// the mount still holds the old one open; `cp` over an archive rewrites the
// same file in place, truncated and written again, and the old bytes are
// gone; a folder layer's files change as they are edited. A thread of its
// own looks at each archive layer's path a few times a second (the file's
// identity, length, modification and status-change times: `cp -p` may set
// the modification time back), and walks each folder layer about once a
// second.
//
// An archive rewritten in place is told at once: its reader reads no more,
// and the kernel is told to drop what it keeps of its files. A changed
// archive layer, renamed over or rewritten, is opened again only once it is
// still (the same at two looks in a row) and whole (it opens as an
// archive); the layers are then opened again into a generation made
// current. A layer that cannot be opened leaves the old generation current,
// told once it stays so.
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
#include "platform/file_status.h"

enum class ReplacementTrouble {
    missing,       // the path names nothing
    notAnArchive,  // it names a file that does not open as an archive
};

struct FollowHooks {
    // On the watcher's thread, once `current` serves in place of `replaced`;
    // `replacedArchives` are the paths of the archive layers replaced or
    // rewritten, if any.
    std::function<void(const MountGeneration& replaced, const MountGeneration& current,
                       const std::vector<std::string>& replacedArchives)>
        swapped;
    // On the watcher's thread, once an archive layer of `generation` (the
    // current one, or an older one still alive) is found rewritten in place;
    // its reader reads no more.
    std::function<void(MountGeneration& generation, std::uint32_t layer)> rewritten;
    // Once a layer's path has named nothing usable for a while; again only
    // after a good generation came. `bytesGone`: the file served was
    // rewritten in place, and nothing is read from it any more.
    std::function<void(const std::string& path, ReplacementTrouble trouble, bool bytesGone)> unusable;
};

class LayerFollower {
public:
    LayerFollower(MountGenerations& generations, const EntryNames& names, StackOrder order, FollowHooks hooks);

    // One look at the current generation's layers.
    void look();

private:
    // What the watcher knows of one layer between looks.
    struct Watched {
        std::optional<platform::FileStatus> last;  // as the last look saw its path, while it differs from the served
        std::optional<std::chrono::steady_clock::time_point> troubledSince;
        bool told = false;
    };
    // One look at the layers: what their paths name now.
    struct Seen {
        std::vector<platform::FileStatus> statuses;  // by layer; an archive layer's alone
        std::vector<std::string> changedArchives;
        bool changed = false;  // a layer differs from what is served
        bool still = true;     // every archive layer that differs is the same as at the look before
    };

    Seen lookAtArchives(MountGeneration& current);
    void noticeRewrite(const ServedArchive& served, const platform::FileStatus& now);
    bool folderChanged(const MountGeneration& current, std::uint32_t layer) const;
    void serveAgain(const MountGeneration& current, const Seen& seen);
    std::vector<std::unique_ptr<StackLayer>> openLayers(const MountGeneration& current);
    void troubled(const MountGeneration& current, std::uint32_t layer, ReplacementTrouble trouble);

    MountGenerations& generations_;
    EntryNames names_;  // the watcher's own: a converter serves one thread at a time
    StackOrder order_;
    FollowHooks hooks_;
    std::vector<Watched> watched_;  // by layer
    bool folderChangeSeen_ = false;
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
