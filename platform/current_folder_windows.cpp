// The current folder on Windows, kept here as a full path: the process's
// own stays where it was, so no path is held to MAX_PATH by it, and a
// relative path given to the program still means what it did at the start.
#include "platform/current_folder.h"
#include "platform/current_folder_windows.h"

#include <cctype>
#include <string>

#include "platform/text_buffer.h"
#include "platform/windows_files.h"

namespace platform {

const char kFolderSeparator = '\\';

namespace {

// Full and plain ("C:\...", "\\server\share\..."); empty until a folder is entered.
std::wstring enteredFolder;

bool isDriveAlone(const char* path) {
    return std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && path[2] == '\0';
}

// Entered as the process would enter it: a folder that the user may pass through.
bool isEnterable(const WindowsPath& folder) {
    const HANDLE handle = openPath(folder, FILE_TRAVERSE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information;
    const bool isFolder = GetFileInformationByHandle(handle, &information) &&
                          (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    CloseHandle(handle);
    return isFolder;
}

}  // namespace

WindowsPath inCurrentFolder(std::string_view relative) {
    const std::wstring name = spelledWide(relative);
    if (enteredFolder.empty()) return windowsPath(name);
    return name.empty() ? windowsPath(name) : plainChild(enteredFolder, name);
}

// "C:" alone is the root of the drive, not the folder last current on it.
bool enterFolder(const char* folder) {
    const std::string path = isDriveAlone(folder) ? std::string(folder) + "\\" : std::string(folder);
    const WindowsPath entered = windowsPath(std::string_view(path));
    if (entered.namesDevice() || !isEnterable(entered)) return false;
    enteredFolder = entered.full();
    // Shown with its drive in upper case, as Windows shows a current folder.
    if (enteredFolder.size() >= 2 && enteredFolder[1] == L':' && enteredFolder[0] >= L'a' && enteredFolder[0] <= L'z')
        enteredFolder[0] = static_cast<wchar_t>(enteredFolder[0] - L'a' + L'A');
    return true;
}

bool copyCurrentFolder(char* buffer, std::size_t capacity) {
    const std::string current = spelledBytes(enteredFolder.empty() ? windowsPath(std::wstring(L".")).full() : enteredFolder);
    if (current.empty() || current.size() >= capacity) return false;
    return copyText(buffer, capacity, current.c_str());
}

bool makeFolder(const char* name) {
    return makeFolderAt(inCurrentFolder(name));
}

}  // namespace platform
