// kdat mount -u: a kdat mount taken down, whether its server still serves
// it or has ended and left it behind. As the host's unmount does it for
// those allowed to (root), otherwise through fusermount3, as libfuse itself
// does; never lazily: a mount in use stays mounted, and says so.
#pragma once

#include <string>

enum class UnmountOutcome {
    unmounted,
    notAvailable,   // this host has no mounts of this kind; `reason` says so
    noSuchFolder,   // the path names nothing
    notMounted,     // nothing is mounted on it
    notKdatMount,   // a mount of another kind is; `reason` names its kind
    inUse,          // a program has a file open in it, or its current folder there
    cannotUnmount,  // `reason` tells why
};

struct UnmountResult {
    UnmountOutcome outcome = UnmountOutcome::unmounted;
    std::string reason;
};

UnmountResult unmountKdatMount(const std::string& mountPoint);
