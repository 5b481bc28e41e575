// Output files on Windows. Archive names already use the host's backslash,
// so they are joined to the current folder as they stand.
#include "platform/output_files.h"
#include "platform/current_folder_windows.h"
#include "platform/file_identity_windows.h"
#include "platform/windows_files.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdint>

namespace platform {

// Opened without emptying, so the file can be looked at first; shared with
// every other reader and writer. Only a file on a disk is written: a device
// name such as CON, NUL or COM1 opens a device, and the archive itself must
// never be emptied, whatever name leads to it.
std::FILE* openOutputFile(std::string_view name, const FileIdentity& archive) {
    const HANDLE file =
        openPath(inCurrentFolder(name), GENERIC_WRITE, kShareEverything, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    const bool usable = GetFileType(file) == FILE_TYPE_DISK && !isTheArchive(file, archive) && SetEndOfFile(file);
    const int descriptor = usable ? _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_WRONLY | _O_BINARY) : -1;
    if (descriptor < 0) {
        CloseHandle(file);
        return nullptr;
    }
    std::FILE* stream = _fdopen(descriptor, "wb");
    if (!stream) _close(descriptor);
    return stream;
}

}  // namespace platform
