// The one temporary file a Windows writer has open at a time, which an
// interrupted run (Ctrl+C, Ctrl+Break, the console closed) removes on its
// way out: what the run leaves behind is then whole files only, whenever
// it ends.
#pragma once

#include <windows.h>

#include <random>
#include <string_view>

#include "platform/windows_paths.h"

namespace platform {

// Makes a new temporary file for `finalLeaf` (UTF-16) in `folder` (see
// temporary_names.h), under a name never used before there (CREATE_NEW),
// open for writing and for deleting, shared with no one, and remembers it
// as the pending file. Its path goes to `path`. INVALID_HANDLE_VALUE, with
// the last error set, when it cannot be made.
HANDLE createPendingFile(const WindowsPath& folder, std::wstring_view finalLeaf, std::mt19937_64& names,
                         WindowsPath& path);

// Has the open `file` deleted when its last handle closes. False when the
// file system refuses.
bool markForDeletion(HANDLE file);

// For as long as it lives, the pending file is its writer's alone to close
// and then rename or delete: an interrupt waits for it to end, and finds no
// pending file then. Its end forgets the pending file.
class SettlingPendingFile {
public:
    SettlingPendingFile();
    ~SettlingPendingFile();
    SettlingPendingFile(const SettlingPendingFile&) = delete;
    SettlingPendingFile& operator=(const SettlingPendingFile&) = delete;
};

}  // namespace platform
