// Refusals of a write that every later write to the same disk would meet
// too: the disk is full, the user's quota there is spent, or it takes no
// writes at all. A program writing many files stops at the first of them
// rather than tell it again for each file after.
#pragma once

namespace platform {

enum class LastingRefusal {
    none,      // a refusal of this one file, or no refusal
    noSpace,   // no room left: the disk is full or the quota reached
    readOnly,  // the file system, or the disk, takes no writes
};

// What the host's error code tells: errno on POSIX, a GetLastError() code
// on Windows.
LastingRefusal lastingRefusal(unsigned long error);

}  // namespace platform
