// The folder kdat-extract has entered, kept by the program rather than made
// the process's current folder: Windows keeps no current folder longer than
// MAX_PATH, and the folders made beneath an archive may pass that.
#pragma once

#include <string_view>

#include "platform/windows_paths.h"

namespace platform {

// `relative` (backslashes between its names, in the program's spelling)
// inside the folder enterFolder last entered; inside the process's current
// folder before the first.
WindowsPath inCurrentFolder(std::string_view relative);

}  // namespace platform
