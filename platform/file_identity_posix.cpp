// File identity on a POSIX host: the device and the inode number.
#include "platform/file_identity.h"
#include "platform/file_identity_posix.h"

#include <sys/stat.h>

namespace platform {

bool isTheArchive(const struct stat& status, const FileIdentity& archive) {
    return archive.known && static_cast<std::uint64_t>(status.st_dev) == archive.volume &&
           static_cast<std::uint64_t>(status.st_ino) == archive.index;
}

FileIdentity identifyFile(const char* path) {
    struct stat status;
    if (stat(path, &status) != 0) return {};
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino), true};
}

}  // namespace platform
