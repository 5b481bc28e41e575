#include <windows.h>

#include <algorithm>

#include "platform/positioned_file.h"
#include "platform/windows_files.h"

namespace platform {

namespace {

// ReadFile counts in 32 bits; a gigabyte at a time stays well inside that.
constexpr std::uint64_t kLargestRead = 1u << 30;

HANDLE handleOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

// Shared for reading and writing, as the C library opens files for reading:
// another program may have the archive open meanwhile.
bool PositionedFile::open(const char* path) {
    close();
    const HANDLE file =
        openPath(windowsPath(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) return false;
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return true;
}

void PositionedFile::close() {
    if (handle_ == kClosed) return;
    CloseHandle(handleOf(handle_));
    handle_ = kClosed;
}

std::optional<std::uint64_t> PositionedFile::length() const {
    LARGE_INTEGER size;
    if (handle_ == kClosed || !GetFileSizeEx(handleOf(handle_), &size) || size.QuadPart < 0) return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

FileStamp PositionedFile::stamp() const {
    BY_HANDLE_FILE_INFORMATION information;
    if (handle_ == kClosed || !GetFileInformationByHandle(handleOf(handle_), &information)) return {};
    const std::uint64_t length = std::uint64_t{information.nFileSizeHigh} << 32 | information.nFileSizeLow;
    const std::uint64_t written =
        std::uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32 | information.ftLastWriteTime.dwLowDateTime;
    return {length, static_cast<std::int64_t>(written), true};
}

// The offset travels in each read's OVERLAPPED record, so reads on several
// threads never depend on the handle's own position.
std::uint64_t PositionedFile::readAt(std::uint64_t offset, void* buffer, std::uint64_t count) const {
    auto* at = static_cast<unsigned char*>(buffer);
    std::uint64_t done = 0;
    while (handle_ != kClosed && done < count) {
        const std::uint64_t position = offset + done;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(position);
        where.OffsetHigh = static_cast<DWORD>(position >> 32);
        const auto chunk = static_cast<DWORD>(std::min(count - done, kLargestRead));
        DWORD got = 0;
        if (!ReadFile(handleOf(handle_), at + done, chunk, &got, &where) || got == 0) break;
        done += got;
    }
    return done;
}

}  // namespace platform
