// The removal of killed runs' temporary files from a folder, for the
// Windows writers that hold their folders by path.
#pragma once

#include "platform/leftover_files.h"
#include "platform/windows_paths.h"

namespace platform {

// Removes from `folder` the temporary files of kdat that no live run holds
// open: a live run shares its file with no one.
RemovedFiles removeLeftovers(const WindowsPath& folder);

}  // namespace platform
