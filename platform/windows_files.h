// Every Windows call that takes a path, taking it as a WindowsPath: made by
// windows_paths.h, so whatever a Windows half of this program opens, makes,
// lists, renames or removes, at any length, goes through that one
// conversion. A layout test keeps the system's own calls in this file.
#pragma once

#include <windows.h>

#include "platform/windows_paths.h"

namespace platform {

// Others may read and write a file opened so, but not remove or rename it
// while it is open.
inline constexpr DWORD kShareAllButDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;

// CreateFileW, for an existing file or one to make; OPEN_EXISTING and the
// like in `disposition`. An empty path fails with its conversion's error.
HANDLE openPath(const WindowsPath& path, DWORD access, DWORD share, DWORD disposition, DWORD flags);

// GetFileAttributesW: INVALID_FILE_ATTRIBUTES, with the last error set,
// when nothing can be looked at there.
DWORD attributesAt(const WindowsPath& path);

// CreateDirectoryW: true when this call made the folder.
bool makeFolderAt(const WindowsPath& path);

// MoveFileExW.
bool movePath(const WindowsPath& from, const WindowsPath& to, DWORD flags);

// DeleteFileW.
bool deleteFileAt(const WindowsPath& path);

// GetDiskFreeSpaceExW: the bytes the user may still write on the volume
// that holds the folder `path` (quotas counted).
bool freeSpaceAt(const WindowsPath& path, ULARGE_INTEGER& available);

// FindFirstFileExW over the names that `pattern` ("<folder>\*") matches,
// with their sizes and attributes, in large fetches.
HANDLE findFirstName(const WindowsPath& pattern, WIN32_FIND_DATAW& found);

}  // namespace platform
