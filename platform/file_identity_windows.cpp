// File identity on Windows: the volume's serial number and the file's index
// on it.
#include "platform/file_identity.h"
#include "platform/file_identity_windows.h"
#include "platform/windows_files.h"

#include <cstdint>

namespace platform {

// A file's volume and its index on that volume, the same whatever name or
// link reaches it.
FileIdentity identityOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information)) return {};
    const std::uint64_t index = std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow;
    return {information.dwVolumeSerialNumber, index, true};
}

bool isTheArchive(HANDLE file, const FileIdentity& archive) {
    return sameFile(identityOf(file), archive);
}

// A folder opens only with backup semantics, and the folder that holds an
// archive is one that is identified.
FileIdentity identifyFile(const char* path) {
    const HANDLE file = openPath(windowsPath(path), 0, kShareEverything, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (file == INVALID_HANDLE_VALUE) return {};
    const FileIdentity identity = identityOf(file);
    CloseHandle(file);
    return identity;
}

}  // namespace platform
