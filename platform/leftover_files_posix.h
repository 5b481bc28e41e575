// The removal of killed runs' temporary files from a folder held open, for
// the POSIX writers that hold their folders so.
#pragma once

#include "platform/leftover_files.h"

namespace platform {

// Removes the temporary files of kdat from the open folder `folder` when no
// live run writes there: when its lock can be taken alone at once. Either
// way it is left held for writing by this run (holdFolderForWriting), as
// the writers that clear a folder go on to write in it.
RemovedFiles removeLeftovers(int folder);

}  // namespace platform
