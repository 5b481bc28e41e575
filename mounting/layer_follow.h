// A mount follows its archive: `update` writes a new file and renames it
// over the old, so the path comes to name another file while the mount
// still holds the old one open. A thread of its own looks at the path a few
// times a second and, when it names another file that opens as an archive,
// makes a generation of it current. A path that names nothing usable is
// left alone (the old generation stays served) and told once it stays so.
//
// An archive changed in place keeps its identity: it is no replacement, and
// its reads tell the change.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "mounting/mount_generation.h"
#include "names/entry_names.h"

enum class ReplacementTrouble {
    missing,       // the path names no file
    notAnArchive,  // it names a file that does not open as an archive
};

struct FollowHooks {
    // On the watcher's thread, once `current` serves in place of `replaced`.
    std::function<void(const MountGeneration& replaced, const MountGeneration& current)> swapped;
    // Once a path has named nothing usable for a while; again only after a good file came.
    std::function<void(const std::string& path, ReplacementTrouble trouble)> unusable;
};

class LayerFollower {
public:
    LayerFollower(MountGenerations& generations, const EntryNames& names, SpanReaderLimits limits, FollowHooks hooks);

    // One look at the path of the current generation's archive.
    void look();

private:
    void troubled(const std::string& path, ReplacementTrouble trouble);
    bool replace(const MountGeneration& current, const platform::FileIdentity& seen);

    MountGenerations& generations_;
    EntryNames names_;  // the watcher's own: a converter serves one thread at a time
    SpanReaderLimits limits_;
    FollowHooks hooks_;
    std::optional<std::chrono::steady_clock::time_point> troubleSince_;
    bool troubleTold_ = false;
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
