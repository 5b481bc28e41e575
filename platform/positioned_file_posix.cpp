/*
 * POSIX side of PositionedFile: the handle holds a plain descriptor, and reads go through pread,
 * which takes its own offset and leaves the descriptor's position alone, so threads can share one
 * open file.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/positioned_file.h"

namespace platform {

namespace {

// Linux moves at most this much in one read; asking for less keeps every
// host's ssize_t result meaningful.
constexpr std::uint64_t kLargestRead = 0x7FFFF000u;

int descriptorOf(std::intptr_t handle) {
    return static_cast<int>(handle);
}

}  // namespace

bool PositionedFile::open(const char* path) {
    close();
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    handle_ = descriptor;
    return true;
}

void PositionedFile::close() {
    if (handle_ == kClosed) return;
    ::close(descriptorOf(handle_));
    handle_ = kClosed;
}

std::optional<std::uint64_t> PositionedFile::length() const {
    struct stat status;
    // A negative size is taken as unknown rather than cast to a huge length.
    if (handle_ == kClosed || fstat(descriptorOf(handle_), &status) != 0 || status.st_size < 0) return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

FileStamp PositionedFile::stamp() const {
    struct stat status;
    if (handle_ == kClosed || fstat(descriptorOf(handle_), &status) != 0 || status.st_size < 0) return {};
    const std::int64_t modified =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return {static_cast<std::uint64_t>(status.st_size), modified, true};
}

std::uint64_t PositionedFile::readAt(std::uint64_t offset, void* buffer, std::uint64_t count) const {
    auto* at = static_cast<unsigned char*>(buffer);
    std::uint64_t done = 0;
    while (handle_ != kClosed && done < count) {
        // Each pass asks for at most kLargestRead bytes: with 3 GiB left, one read of 0x7FFFF000
        // bytes comes first, then the rest.
        const auto chunk = static_cast<std::size_t>(std::min(count - done, kLargestRead));
        const ssize_t got = pread(descriptorOf(handle_), at + done, chunk, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        // Zero bytes means end of file; any error other than EINTR also stops, returning what was
        // read so far.
        if (got <= 0) break;
        done += static_cast<std::uint64_t>(got);
    }
    return done;
}

}  // namespace platform
