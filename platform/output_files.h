// The files extraction writes, and the one file they must never be: the
// archive being read, whatever name or link leads to it.
#pragma once

#include <cstdio>
#include <string_view>

#include "platform/file_identity.h"

namespace platform {

// Opens an entry's output file for binary writing, relative to the current
// folder, creating it or emptying it. `name` is the entry's name, with the
// archive's backslashes. Null when it cannot be opened, or when it is the
// file `archive` identifies, which is never emptied.
std::FILE* openOutputFile(std::string_view name, const FileIdentity& archive);

}  // namespace platform
