// Output files on Windows. Archive names already use the host's backslash,
// so they are opened as they stand.
#include "platform/output_files.h"
#include "platform/output_files_windows.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <string>

namespace platform {

namespace {

constexpr DWORD kShareEverything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

// A file's volume and its index on that volume, the same whatever name or
// link reaches it.
FileIdentity identityOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information)) return {};
    const std::uint64_t index = std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow;
    return {information.dwVolumeSerialNumber, index, true};
}

bool isTheArchive(HANDLE file, const FileIdentity& archive) {
    const FileIdentity identity = identityOf(file);
    return archive.known && identity.known && identity.volume == archive.volume && identity.index == archive.index;
}

FileIdentity identifyFile(const char* path) {
    const HANDLE file = CreateFileA(path, 0, kShareEverything, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    const FileIdentity identity = identityOf(file);
    CloseHandle(file);
    return identity;
}

// Opened without emptying, so the file can be looked at first; shared with
// every other reader and writer. Only a file on a disk is written: a device
// name such as CON, NUL or COM1 opens a device, and the archive itself must
// never be emptied, whatever name leads to it.
std::FILE* openOutputFile(std::string_view name, const FileIdentity& archive) {
    const std::string path(name);
    const HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, kShareEverything, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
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
