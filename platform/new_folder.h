// A folder made afresh, never one that stood there already: what is put in
// it cannot mix with files that were there before.
#pragma once

#include <string>

namespace platform {

enum class NewFolder {
    made,
    taken,   // something (a folder, a file) stands at that path already
    failed,  // it cannot be made there: see `reason`
};

// Makes the folder `path`, whose parent must exist, only when nothing
// stands there yet; `reason` gets the host's words for a failure.
NewFolder makeNewFolder(const std::string& path, std::string& reason);

}  // namespace platform
