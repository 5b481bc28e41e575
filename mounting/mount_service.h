// The archive's tree served as a read-only file system, through FUSE, until
// it is unmounted or the process is interrupted. What goes wrong while
// serving is handed to the program's callbacks; nothing here prints.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "archive/loaded_archive.h"
#include "layering/file_tree.h"
#include "mounting/entry_span_reader.h"
#include "mounting/layer_follow.h"
#include "names/entry_names.h"

// The archive is followed: when its path comes to name another archive, the
// mount serves that one, its tree built with `names`.
struct MountRequest {
    const LoadedArchive& archive;
    const FileTree& tree;
    const EntryNames& names;
    std::string archivePath;  // as given: the file system's name, and the path followed
    std::string mountPoint;
    SpanReaderLimits limits;
};

// Once the mount is made: whether this process goes on to serve it (the
// one it started, when it went into the background), or nobody serves it and
// it is to be taken down again.
enum class ServingRole { serve, giveUp };

struct MountCallbacks {
    // Called once the mount is made, before the first request is answered.
    // It may go into the background: only the process it returns in serves.
    std::function<ServingRole()> mounted;
    // Each told once per archive served: an entry of `archive` (at `path`)
    // that cannot give its bytes, and the archive found changed in place
    // since it was opened.
    std::function<void(const std::string& path, const LoadedArchive& archive, std::int32_t index,
                       const std::string& reason)>
        entryBroken;
    std::function<void(const std::string& path)> archiveChanged;
    // The archive's path came to name another archive, now served; or it
    // has named nothing usable for a while, and the old one is still served.
    std::function<void(const std::string& path)> replaced;
    std::function<void(const std::string& path, ReplacementTrouble trouble)> replacementUnusable;
};

enum class MountOutcome {
    served,           // until unmounted or interrupted
    notAvailable,     // this host has no mounts of this kind
    badMountPoint,    // `reason` tells what is wrong with it
    alreadyMounted,   // something is mounted there already
    abandonedMount,   // a mount is there whose server has ended
    cannotMount,      // the host refused; `reason` tells why
};

struct MountResult {
    MountOutcome outcome = MountOutcome::served;
    std::string reason;
};

// Why this host cannot mount at all; empty when it can.
std::string mountingUnavailable();

MountResult serveMount(const MountRequest& request, const MountCallbacks& callbacks);
