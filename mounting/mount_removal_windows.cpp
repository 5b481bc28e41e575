// Windows has no FUSE, so there is never a mount to take down.
#include "mounting/mount_removal.h"

UnmountResult unmountKdatMount(const std::string&) {
    return {UnmountOutcome::notAvailable, "mounting is not available on Windows"};
}
