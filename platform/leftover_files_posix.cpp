/*
 * Clears killed runs' temporary files from a folder held open by descriptor. The folder's lock,
 * taken exclusively and without waiting, shows that no live run writes there, and only then are
 * names listed and plain files unlinked. removeLeftoversBeside opens the folder of a path and
 * hands it to removeLeftovers, which calls holdFolderForWriting on it whether or not it cleared
 * anything.
 */
#include "platform/leftover_files.h"
#include "platform/leftover_files_posix.h"
#include "platform/archive_location.h"
#include "platform/pending_file_posix.h"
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

std::vector<std::string> temporaryNamesIn(int folder) {
    std::vector<std::string> names;
    // Opening "." again gives fdopendir a descriptor of its own, so closedir closes that one and
    // leaves the caller's folder descriptor open.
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

// The size of the plain file removed; nothing for anything else, or one
// that cannot be removed.
std::optional<std::uint64_t> removeFile(int folder, const std::string& name) {
    struct stat status;
    // With AT_SYMLINK_NOFOLLOW, a link bearing a temporary name is looked at itself, not followed,
    // and is left alone: only regular files are unlinked.
    if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode) ||
        unlinkat(folder, name.c_str(), 0) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

}  // namespace

RemovedFiles removeLeftovers(int folder) {
    RemovedFiles removed;
    // A failed non-blocking lock means another run holds the folder, so nothing is removed.
    if (flock(folder, LOCK_EX | LOCK_NB) == 0) {
        for (const std::string& name : temporaryNamesIn(folder)) {
            if (const std::optional<std::uint64_t> bytes = removeFile(folder, name)) {
                ++removed.count;
                removed.bytes += *bytes;
            }
        }
    }
    holdFolderForWriting(folder);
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
