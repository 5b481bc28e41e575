/*
 * Clears killed runs' temporary files from a folder on Windows. It lists the folder and tries to
 * open each matching file with no sharing: a live run's file refuses that open. Only the files
 * that open are marked for deletion, counted and their sizes summed.
 */
#include "platform/leftover_files.h"
#include "platform/leftover_files_windows.h"
#include "platform/pending_file_windows.h"
#include "platform/temporary_names.h"
#include "platform/windows_files.h"
#include "platform/windows_text.h"

namespace platform {

namespace {

// True, with its size in `bytes`, when the file was removed: opened shared
// with no one, it is no live run's, and marked, it goes once closed.
bool removeIfAbandoned(const WindowsPath& path, std::uint64_t& bytes) {
    const HANDLE file = openPath(path, DELETE | FILE_READ_ATTRIBUTES, 0, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    const bool removed = GetFileSizeEx(file, &size) && markForDeletion(file);
    CloseHandle(file);
    bytes = static_cast<std::uint64_t>(size.QuadPart);
    return removed;
}

}  // namespace

RemovedFiles removeLeftovers(const WindowsPath& folder) {
    RemovedFiles removed;
    WIN32_FIND_DATAW found;
    // The pattern "*" lists every entry; temporary names are picked out one by one below.
    const HANDLE listing = findFirstName(literalChild(folder, L"*"), found);
    if (listing == INVALID_HANDLE_VALUE) return removed;
    do {
        // Folders and reparse points are skipped, so no link is followed to a file elsewhere.
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        if (!isTemporaryName(hostText(found.cFileName))) continue;
        std::uint64_t bytes = 0;
        if (!removeIfAbandoned(literalChild(folder, found.cFileName), bytes)) continue;
        ++removed.count;
        removed.bytes += bytes;
    } while (FindNextFileW(listing, &found));
    FindClose(listing);
    return removed;
}

RemovedFiles removeLeftoversBeside(const std::string& path) {
    const WindowsPath given = windowsPath(std::string_view(path));
    // The folder keeps its trailing backslash: for C:\a\b.kdat it is C:\a\. A path with no
    // backslash has nothing removed.
    const std::size_t separator = given.text().find_last_of(L'\\');
    if (given.empty() || separator == std::wstring::npos) return {};
    return removeLeftovers(windowsPath(given.text().substr(0, separator + 1)));
}

}  // namespace platform
