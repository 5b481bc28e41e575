// A link on Windows is a reparse point; the file it leads to is found by
// opening through it and asking for the final path. A link whose file does
// not exist gives the path itself.
#include "platform/link_target.h"
#include "platform/file_identity_windows.h"
#include "platform/windows_files.h"
#include "platform/windows_paths.h"

#include <windows.h>

#include <vector>

namespace platform {

std::string linkTarget(const std::string& path) {
    const WindowsPath at = windowsPath(std::string_view(path));
    const DWORD attributes = attributesAt(at);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return path;
    const HANDLE file = openPath(at, 0, kShareEverything, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (file == INVALID_HANDLE_VALUE) return path;
    std::vector<wchar_t> final(32768);
    const DWORD length = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(file);
    if (length == 0 || length >= final.size()) return path;
    const std::string target = spelledBytes(std::wstring_view(final.data(), length));
    return target.empty() ? path : target;
}

}  // namespace platform
