// The system's calls that take a path, each handed the converted path and
// nothing else. A path that could not be converted reaches no call: its
// conversion's error is the call's.
#include "platform/windows_files.h"

namespace platform {

namespace {

bool usable(const WindowsPath& path) {
    if (!path.empty()) return true;
    SetLastError(path.error() != ERROR_SUCCESS ? path.error() : ERROR_INVALID_NAME);
    return false;
}

}  // namespace

HANDLE openPath(const WindowsPath& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    if (!usable(path)) return INVALID_HANDLE_VALUE;
    return CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

DWORD attributesAt(const WindowsPath& path) {
    return usable(path) ? GetFileAttributesW(path.c_str()) : INVALID_FILE_ATTRIBUTES;
}

bool makeFolderAt(const WindowsPath& path) {
    return usable(path) && CreateDirectoryW(path.c_str(), nullptr);
}

bool movePath(const WindowsPath& from, const WindowsPath& to, DWORD flags) {
    return usable(from) && usable(to) && MoveFileExW(from.c_str(), to.c_str(), flags);
}

bool deleteFileAt(const WindowsPath& path) {
    return usable(path) && DeleteFileW(path.c_str());
}

bool freeSpaceAt(const WindowsPath& path, ULARGE_INTEGER& available) {
    return usable(path) && GetDiskFreeSpaceExW(path.c_str(), &available, nullptr, nullptr);
}

HANDLE findFirstName(const WindowsPath& pattern, WIN32_FIND_DATAW& found) {
    if (!usable(pattern)) return INVALID_HANDLE_VALUE;
    return FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                            FIND_FIRST_EX_LARGE_FETCH);
}

}  // namespace platform
