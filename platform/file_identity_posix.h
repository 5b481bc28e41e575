// The archive told apart from other files by what stat() says of them.
#pragma once

#include <sys/stat.h>

#include "platform/file_identity.h"

namespace platform {

// True when `status` is that of the file `archive` identifies.
bool isTheArchive(const struct stat& status, const FileIdentity& archive);

}  // namespace platform
