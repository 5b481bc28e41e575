// The archive's folder on Windows. The path is made full first, so that a
// relative path, a path with forward slashes or one with "." and ".." in it
// still gives the drive letter and folder that extraction works through.
#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/text_buffer.h"
#include "platform/archive_folder_rules.h"
#include "platform/archive_location.h"
#include "platform/windows_files.h"
#include "platform/windows_paths.h"

namespace platform {

void findArchiveFolder(const char* archivePath, char* folder, std::size_t capacity) {
    const WindowsPath path = windowsPath(std::string_view(archivePath));
    const std::string full = path.empty() ? std::string() : spelledBytes(path.full());
    copyText(folder, capacity, full.empty() ? "" : windowsArchiveFolder(full).c_str());
}

namespace {

bool isSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// How much of `path` is its root, which no folder can be taken from: "C:\"
// or "\" (a root), "C:" (the current folder of drive C, where "C:x.dat"
// lives), "\\server\share\" (a network share), or nothing.
std::size_t rootLength(std::wstring_view path) {
    if (path.size() >= 2 && path[1] == L':') return path.size() > 2 && isSeparator(path[2]) ? 3 : 2;
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        std::size_t end = 2;
        for (int part = 0; part < 2 && end < path.size(); ++part) {  // server, then share
            while (end < path.size() && !isSeparator(path[end])) ++end;
            if (end < path.size()) ++end;
        }
        return end;
    }
    return !path.empty() && isSeparator(path[0]) ? 1 : 0;
}

std::wstring_view folderPart(std::wstring_view path) {
    const std::size_t root = rootLength(path);
    std::size_t end = path.size();
    while (end > root && !isSeparator(path[end - 1])) --end;
    while (end > root && isSeparator(path[end - 1])) --end;  // separators in a row end the folder together
    return path.substr(0, end > root ? end : root);
}

}  // namespace

// Looked at as characters, not bytes: in a double-byte code page such as
// Shift JIS, the second byte of a character may be the byte of '\'. The root
// stays whole, separator and all: "C:\x.dat" is in "C:\", not in "C:",
// which names drive C's current folder.
std::string containingFolder(std::string_view path) {
    if (path.empty() || path.size() > 32767) return ".";
    const int length = static_cast<int>(path.size());
    std::wstring wide(path.size(), L'\0');  // no byte becomes more than one UTF-16 unit
    wide.resize(static_cast<std::size_t>(
        std::max(0, MultiByteToWideChar(CP_ACP, 0, path.data(), length, wide.data(), length))));
    const std::wstring_view folder = folderPart(wide);
    if (folder.empty()) return ".";
    const int units = static_cast<int>(folder.size());
    const int size = WideCharToMultiByte(CP_ACP, 0, folder.data(), units, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return ".";
    std::string bytes(static_cast<std::size_t>(size), '\0');
    bytes.resize(static_cast<std::size_t>(
        std::max(0, WideCharToMultiByte(CP_ACP, 0, folder.data(), units, bytes.data(), size, nullptr, nullptr))));
    return bytes.empty() ? "." : bytes;
}

// A pipe ("\\.\pipe\name") or a device, asked for by name or not, has
// no file's attributes to go by.
bool isRegularFile(const char* path) {
    const WindowsPath at = windowsPath(std::string_view(path));
    if (at.namesDevice() || at.text().starts_with(L"\\\\.\\")) return false;
    const DWORD attributes = attributesAt(at);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool somethingAt(const char* path) {
    return attributesAt(windowsPath(std::string_view(path))) != INVALID_FILE_ATTRIBUTES;
}

// The open the archive gets, made again for its error: the words are the
// system's for what stopped it (a path too long for the volume, no such
// folder, a file another program locks), never a guess.
std::string whyNotOpened(const char* path) {
    const HANDLE file = openPath(windowsPath(std::string_view(path)), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) return describePathError(GetLastError());
    BY_HANDLE_FILE_INFORMATION information;
    const bool folder = GetFileInformationByHandle(file, &information) &&
                        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    CloseHandle(file);
    return folder ? "it is a folder" : "not a regular file";
}

}  // namespace platform
