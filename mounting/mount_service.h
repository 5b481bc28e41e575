// The tree of a stack of layers (one archive alone, or archives and
// folders) served as a read-only file system, through FUSE, until
// it is unmounted or the process is interrupted. What goes wrong while
// serving is handed to the program's callbacks; nothing here prints.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "archive/loaded_archive.h"
#include "layering/file_tree.h"
#include "layering/layer_stack.h"
#include "mounting/entry_span_reader.h"
#include "mounting/layer_follow.h"
#include "names/entry_names.h"

// The layers are followed: when an archive layer's path comes to name
// another archive, or its file is rewritten in place, or a folder layer's
// files change, the mount serves the layers as they are then, opened again
// with `names` and stacked in `order`.
struct MountRequest {
    const LayerStack& stack;
    const EntryNames& names;
    StackOrder order;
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
    // Each told once per archive layer served: an entry of `archive` (at `path`)
    // that cannot give its bytes; and, once per change, the archive found
    // changed in place since it was opened, its files failing until it is
    // whole again.
    std::function<void(const std::string& path, const LoadedArchive& archive, std::int32_t index,
                       const std::string& reason)>
        entryBroken;
    std::function<void(const std::string& path)> archiveChanged;
    // An archive layer's path came to name another archive, or its file was
    // rewritten into one, now served; or a layer's path has named nothing
    // usable for a while, and the old layers are still served (their bytes
    // gone, when `bytesGone`: the file was rewritten in place). A folder
    // layer's changes are served untold.
    std::function<void(const std::string& path)> replaced;
    std::function<void(const std::string& path, ReplacementTrouble trouble, bool bytesGone)> replacementUnusable;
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
