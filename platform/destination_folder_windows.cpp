// The destination's volume and lineage on Windows. The path is made full as
// Windows makes a typed one, and so makes the missing folders; the nearest
// folder that stands is opened, and the path Windows gives the open folder,
// every link and junction on the way resolved, is walked up to its root.
#include "platform/destination_folder.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/file_identity_windows.h"
#include "platform/windows_files.h"
#include "platform/windows_paths.h"

namespace platform {

namespace {

bool separatesNames(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// How much of a full path is its root, which no name is cut from: "C:\",
// "\\server\share\", and their literal forms "\\?\C:\" and
// "\\?\UNC\server\share\".
std::size_t fullPathRootLength(std::wstring_view path) {
    std::size_t start = 0;
    bool network = false;
    if (path.starts_with(L"\\\\?\\UNC\\")) {
        start = 8;
        network = true;
    } else if (path.starts_with(L"\\\\?\\")) {
        start = 4;
    } else if (path.starts_with(L"\\\\")) {
        start = 2;
        network = true;
    }
    if (network) {
        std::size_t end = start;
        for (int part = 0; part < 2 && end < path.size(); ++part) {  // server, then share
            while (end < path.size() && !separatesNames(path[end])) ++end;
            if (end < path.size()) ++end;
        }
        return end;
    }
    if (path.size() >= start + 2 && path[start + 1] == L':') return std::min(path.size(), start + 3);
    return start;
}

// The path without its last name; a root stays as it is.
std::wstring parentOf(const std::wstring& path) {
    const std::size_t root = fullPathRootLength(path);
    std::size_t end = path.size();
    while (end > root && separatesNames(path[end - 1])) --end;
    while (end > root && !separatesNames(path[end - 1])) --end;
    while (end > root && separatesNames(path[end - 1])) --end;
    return path.substr(0, std::max(end, root));
}

bool isFolder(const WindowsPath& path) {
    const DWORD attributes = attributesAt(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A folder opens only with backup semantics; its attributes are all that is read.
HANDLE openFolder(const std::wstring& literal) {
    return openPath(windowsPath(literal), FILE_READ_ATTRIBUTES, kShareEverything, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS);
}

// "\\?\C:\..." or "\\?\UNC\...": where the open folder really is.
std::wstring finalPathOf(HANDLE folder) {
    const DWORD needed = GetFinalPathNameByHandleW(folder, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (needed == 0) return {};
    std::wstring path(needed, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(folder, path.data(), needed, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= needed) return {};
    path.resize(length);
    return path;
}

// The folder that stands where `folder` is or would be made, in its literal
// form with every link resolved; empty when none can be opened.
std::wstring nearestStandingFolder(const std::string& folder, bool& itself) {
    const WindowsPath typed = windowsPath(std::string_view(folder));
    if (typed.empty() || typed.namesDevice()) return {};
    std::wstring path = typed.text();
    itself = true;
    while (!isFolder(windowsPath(path))) {
        itself = false;
        const std::wstring parent = parentOf(path);
        if (parent == path) return {};
        path = parent;
    }
    const HANDLE opened = openFolder(path);
    if (opened == INVALID_HANDLE_VALUE) return {};
    const std::wstring resolved = finalPathOf(opened);
    CloseHandle(opened);
    return resolved.empty() ? path : resolved;
}

}  // namespace

std::optional<std::uint64_t> freeSpaceFor(const std::string& folder) {
    bool itself = false;
    std::wstring path = nearestStandingFolder(folder, itself);
    if (path.empty()) return std::nullopt;
    // A share's root is taken only with its separator at the end, and any folder with it.
    if (!separatesNames(path.back())) path += L'\\';
    ULARGE_INTEGER available;
    if (!freeSpaceAt(windowsPath(path), available)) return std::nullopt;
    return available.QuadPart;
}

FolderLineage folderLineage(const std::string& folder) {
    FolderLineage lineage;
    std::wstring path = nearestStandingFolder(folder, lineage.standing);
    if (path.empty()) return {};
    for (;;) {
        const HANDLE opened = openFolder(path);
        if (opened != INVALID_HANDLE_VALUE) {
            const FileIdentity identity = identityOf(opened);
            CloseHandle(opened);
            if (identity.known) lineage.folders.push_back(identity);
        }
        const std::wstring parent = parentOf(path);
        if (parent == path) break;
        path = parent;
    }
    return lineage;
}

}  // namespace platform
