// The path goes through the program's one path conversion, as every path
// the program hands to Windows does.
#include "platform/new_folder.h"

#include <windows.h>

#include "platform/windows_files.h"
#include "platform/windows_paths.h"

namespace platform {

NewFolder makeNewFolder(const std::string& path, std::string& reason) {
    const WindowsPath folder = windowsPath(std::string_view(path));
    if (folder.empty() || folder.namesDevice()) {
        reason = describePathError(folder.empty() ? folder.error() : ERROR_INVALID_NAME);
        return NewFolder::failed;
    }
    if (makeFolderAt(folder)) return NewFolder::made;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return NewFolder::taken;
    reason = describePathError(error);
    return NewFolder::failed;
}

}  // namespace platform
