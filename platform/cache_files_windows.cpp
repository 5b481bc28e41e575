// The cache folder and its files on Windows, every file call through
// windows_files.h.
#include "platform/cache_files.h"
#include "platform/windows_files.h"
#include "platform/windows_paths.h"

#include <cstdlib>
#include <random>

namespace platform {

namespace {

// The folder and every missing one above it; a drive ("C:") or share root
// is taken as there.
bool makeFolders(const std::string& folder) {
    // The search for separators starts at index 3, past a drive prefix such as "C:\", and each
    // longer prefix is made in turn: for "C:\a\b" it makes "C:\a" (separator at 4), then the whole
    // path once no separator is left.
    for (std::size_t slash = folder.find_first_of("\\/", 3);; slash = folder.find_first_of("\\/", slash + 1)) {
        const WindowsPath part = windowsPath(folder.substr(0, slash));
        // A folder that already stands counts as made, so a path whose folders all exist still
        // succeeds.
        if (!makeFolderAt(part) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
        if (slash == std::string::npos) return true;
    }
}

bool writeAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        // WriteFile takes a DWORD count, so a long view goes out in pieces of at most 1u << 30
        // bytes (1 GiB).
        const DWORD chunk = bytes.size() > 1u << 30 ? 1u << 30 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        // A write that reports 0 bytes ends the loop as a failure instead of repeating forever.
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        // A short write only drops what went out; the rest is written on the next pass.
        bytes.remove_prefix(written);
    }
    return true;
}

}  // namespace

std::string userCacheFolder() {
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    // Without LOCALAPPDATA the folder is empty, and replaceCacheFile refuses an empty folder.
    if (!local || !local[0]) return {};
    const std::string folder = spelledBytes(local);
    return folder.empty() ? folder : folder + "\\kdat";
}

// Windows makes the path full as it would to open it.
std::string absolutePath(const std::string& path) {
    const WindowsPath full = windowsPath(path);
    return full.empty() ? std::string() : spelledBytes(full.full());
}

bool readCacheFile(const std::string& folder, const std::string& name, std::string& bytes, std::size_t limit) {
    const std::string path = folder + "\\" + name;
    // Other readers may open the file, and it may be deleted or renamed while this read holds it.
    const HANDLE file = openPath(windowsPath(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) return false;
    // Cleared only once the file opened, so a missing file leaves the caller's bytes as they were.
    bytes.clear();
    char buffer[65536];
    bool sound = true;
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &count, nullptr)) sound = false;
        if (!sound || count == 0) break;
        bytes.append(buffer, count);
        // Checked after each append: with a limit of 100, a 101-byte file returns false with its
        // bytes kept in `bytes`.
        if (bytes.size() > limit) {
            sound = false;
            break;
        }
    }
    CloseHandle(file);
    return sound;
}

bool replaceCacheFile(const std::string& folder, const std::string& name, std::string_view bytes) {
    if (folder.empty() || !makeFolders(folder)) return false;
    std::random_device seed;
    // The temporary file sits in the same folder, hidden by a leading dot, with a random number so
    // that writers do not collide.
    const WindowsPath temporary = windowsPath(folder + "\\." + name + "." + std::to_string(seed()) + ".part");
    // CREATE_NEW fails rather than reuse a name that exists, and no one else may open the file
    // while it is written.
    const HANDLE file = openPath(temporary, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool written = writeAll(file, bytes);
    // A failed close counts as a failed write, so a file that may be incomplete never replaces the
    // old one.
    const bool closed = CloseHandle(file) != 0;
    if (written && closed && movePath(temporary, windowsPath(folder + "\\" + name), MOVEFILE_REPLACE_EXISTING))
        return true;
    // Any failure after creation removes the temporary file and leaves the old cache file in
    // place.
    deleteFileAt(temporary);
    return false;
}

}  // namespace platform
