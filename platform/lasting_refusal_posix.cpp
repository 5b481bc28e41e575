/*
 * Maps the POSIX errno values for a full disk, a spent quota or a read-only file system to lasting
 * refusals.
 */
#include "platform/lasting_refusal.h"

#include <cerrno>

namespace platform {

LastingRefusal lastingRefusal(unsigned long error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT: return LastingRefusal::noSpace;
    case EROFS: return LastingRefusal::readOnly;
    default: return LastingRefusal::none;
    }
}

}  // namespace platform
