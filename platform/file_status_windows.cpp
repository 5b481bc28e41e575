// A file's status on Windows: its last write and its change time (which,
// unlike the last write, SetFileTime cannot set back), its size, and its
// volume's serial number and index there.
#include "platform/file_status.h"
#include "platform/file_identity_windows.h"
#include "platform/windows_files.h"

namespace platform {

namespace {

// 100-nanosecond ticks since 1601 made nanoseconds since 1970.
constexpr std::int64_t kTicksFrom1601To1970 = 116'444'736'000'000'000;

std::int64_t nanoseconds(LARGE_INTEGER ticks) { return (ticks.QuadPart - kTicksFrom1601To1970) * 100; }

FileStatus handleStatus(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information;
    FILE_BASIC_INFO times;
    const bool read = GetFileInformationByHandle(file, &information) &&
                      GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times);
    if (!read || (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    FileStatus status;
    status.size = std::uint64_t{information.nFileSizeHigh} << 32 | information.nFileSizeLow;
    status.modified = nanoseconds(times.LastWriteTime);
    status.changed = nanoseconds(times.ChangeTime);
    status.volume = information.dwVolumeSerialNumber;
    status.index = std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow;
    status.known = true;
    return status;
}

}  // namespace

FileStatus fileStatus(const std::string& path) {
    const HANDLE file = openPath(windowsPath(path), 0, kShareEverything, OPEN_EXISTING, 0);
    if (file == INVALID_HANDLE_VALUE) return {};
    const FileStatus status = handleStatus(file);
    CloseHandle(file);
    return status;
}

FileStatus fileStatusOf(const PositionedFile& file) {
    if (!file.isOpen()) return {};
    return handleStatus(reinterpret_cast<HANDLE>(file.hostHandle()));
}

}  // namespace platform
