/*
 * Maps the Windows error codes for a full disk, a spent quota or write protection to lasting
 * refusals; any other code gives none.
 */
#include "platform/lasting_refusal.h"

#include <windows.h>

namespace platform {

LastingRefusal lastingRefusal(unsigned long error) {
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_NOT_ENOUGH_QUOTA: return LastingRefusal::noSpace;
    case ERROR_WRITE_PROTECT: return LastingRefusal::readOnly;
    default: return LastingRefusal::none;
    }
}

}  // namespace platform
