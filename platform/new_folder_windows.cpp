// The path is one of the command line's, in the ANSI code page, made full
// and taken literally, as kdat's destination folders are.
#include "platform/new_folder.h"

#include <windows.h>

#include "platform/windows_text.h"

namespace platform {

NewFolder makeNewFolder(const std::string& path, std::string& reason) {
    const std::wstring full = fullPath(toWide(path, CP_ACP));
    if (full.empty()) {
        reason = describeError(path.empty() ? ERROR_INVALID_NAME : ERROR_NO_UNICODE_TRANSLATION, CP_ACP);
        return NewFolder::failed;
    }
    if (CreateDirectoryW(literalPath(full).c_str(), nullptr)) return NewFolder::made;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return NewFolder::taken;
    reason = describeError(error, CP_ACP);
    return NewFolder::failed;
}

}  // namespace platform
