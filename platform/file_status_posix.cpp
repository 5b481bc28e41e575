// A file's status on a POSIX host, from stat().
#include "platform/file_status.h"

#include <sys/stat.h>

namespace platform {

namespace {

std::int64_t nanoseconds(const struct timespec& time) {
    // A time of 1.5 seconds, {1, 500000000}, becomes 1'500'000'000.
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FileStatus regularFileStatus(const struct stat& status) {
    // Folders, devices and other non-regular files give an unknown status with every field zero.
    if (!S_ISREG(status.st_mode)) return {};
    return {static_cast<std::uint64_t>(status.st_size), nanoseconds(status.st_mtim), nanoseconds(status.st_ctim),
            static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino), true};
}

}  // namespace

FileStatus fileStatus(const std::string& path) {
    struct stat status;
    // stat follows links, so a link reports the status of the file it leads to.
    return stat(path.c_str(), &status) == 0 ? regularFileStatus(status) : FileStatus{};
}

FileStatus fileStatusOf(const PositionedFile& file) {
    struct stat status;
    // A closed file gives an unknown status; the host handle is used as the file descriptor.
    if (!file.isOpen() || fstat(static_cast<int>(file.hostHandle()), &status) != 0) return {};
    return regularFileStatus(status);
}

}  // namespace platform
