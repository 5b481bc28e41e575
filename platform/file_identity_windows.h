// The archive told apart from other files by the volume and index that
// every name and link of a file share.
#pragma once

#include <windows.h>

#include "platform/file_identity.h"

namespace platform {

// Opened with this, a file stays open to every other reader, writer and deleter.
inline constexpr DWORD kShareEverything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The identity of the open `file`; not known when Windows cannot tell it.
FileIdentity identityOf(HANDLE file);

// True when the open `file` is the one `archive` identifies.
bool isTheArchive(HANDLE file, const FileIdentity& archive);

}  // namespace platform
