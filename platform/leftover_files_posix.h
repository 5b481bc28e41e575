// The removal of killed runs' temporary files from a folder held open, for
// the POSIX writers that hold their folders so.
#pragma once

#include "platform/leftover_files.h"

namespace platform {

// Removes from the open folder `folder` the temporary files of kdat that no
// live run holds locked. A run's own temporary file is locked by its own
// descriptor, which no other descriptor's lock gets past.
RemovedFiles removeLeftovers(int folder);

}  // namespace platform
