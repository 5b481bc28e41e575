// What every Windows writer of extracted files does: tell the archive apart
// from other files, by the volume and index that every name and link share.
#pragma once

#include <windows.h>

#include "platform/output_files.h"

namespace platform {

// The identity of the open `file`; not known when Windows cannot tell it.
FileIdentity identityOf(HANDLE file);

// True when the open `file` is the one `archive` identifies.
bool isTheArchive(HANDLE file, const FileIdentity& archive);

}  // namespace platform
