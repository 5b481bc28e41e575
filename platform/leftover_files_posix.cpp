#include "platform/leftover_files.h"
#include "platform/leftover_files_posix.h"
#include "platform/archive_location.h"
#include "platform/temporary_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace platform {

namespace {

bool sameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

std::vector<std::string> temporaryNamesIn(int folder) {
    std::vector<std::string> names;
    const int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = listed >= 0 ? fdopendir(listed) : nullptr;
    if (!listing) {
        if (listed >= 0) close(listed);
        return names;
    }
    while (const dirent* entry = readdir(listing))
        if (isTemporaryName(entry->d_name)) names.emplace_back(entry->d_name);
    closedir(listing);
    return names;
}

// The size of the file removed; nothing when it is a live run's, or not a
// plain file, or cannot be removed.
std::optional<std::uint64_t> removeIfAbandoned(int folder, const std::string& name) {
    const int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat opened;
    struct stat named;
    std::optional<std::uint64_t> removed;
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named) &&
        unlinkat(folder, name.c_str(), 0) == 0)
        removed = static_cast<std::uint64_t>(opened.st_size);
    close(fd);
    return removed;
}

}  // namespace

RemovedFiles removeLeftovers(int folder) {
    RemovedFiles removed;
    for (const std::string& name : temporaryNamesIn(folder)) {
        if (const std::optional<std::uint64_t> bytes = removeIfAbandoned(folder, name)) {
            ++removed.count;
            removed.bytes += *bytes;
        }
    }
    return removed;
}

RemovedFiles removeLeftoversBeside(const std::string& path) {
    const int folder = open(containingFolder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return {};
    const RemovedFiles removed = removeLeftovers(folder);
    close(folder);
    return removed;
}

}  // namespace platform
