// Windows has no FUSE: the command is there, to say so.
#include "mounting/mount_service.h"

namespace {

constexpr char kUnavailable[] = "mounting is not available on Windows";

}  // namespace

std::string mountingUnavailable() {
    return kUnavailable;
}

MountResult serveMount(const MountRequest&, const MountCallbacks&) {
    return {MountOutcome::notAvailable, kUnavailable};
}
