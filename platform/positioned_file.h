// A file open for reading at any position from several threads at once:
// every read names its own offset, so no thread moves a file position that
// another relies on, and reads may come in any order.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "platform/file_stamp.h"

namespace platform {

class PositionedFile {
public:
    PositionedFile() = default;
    ~PositionedFile() { close(); }
    PositionedFile(const PositionedFile&) = delete;
    PositionedFile& operator=(const PositionedFile&) = delete;
    PositionedFile(PositionedFile&& other) noexcept : handle_(std::exchange(other.handle_, kClosed)) {}
    PositionedFile& operator=(PositionedFile&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = std::exchange(other.handle_, kClosed);
        }
        return *this;
    }

    // Opens the file at `path` for binary reading; false when it cannot be
    // opened. A file already open is closed first.
    bool open(const char* path);
    void close();
    bool isOpen() const { return handle_ != kClosed; }

    // The file's length now; nothing when the host cannot tell.
    std::optional<std::uint64_t> length() const;
    // The file's length and last write time now; not known when the host cannot tell.
    FileStamp stamp() const;

    // Reads up to `count` bytes at `offset` into `buffer`, in as many calls
    // as the host needs for a large count. Returns the bytes read: fewer than
    // `count` at the end of the file or on a read error.
    std::uint64_t readAt(std::uint64_t offset, void* buffer, std::uint64_t count) const;

    // The descriptor or handle, for a host call on the same host's side
    // (copying from this file into another within the kernel).
    std::intptr_t hostHandle() const { return handle_; }

private:
    // A descriptor on POSIX hosts, a handle on Windows; -1 is neither.
    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t handle_ = kClosed;
};

}  // namespace platform
