/*
 * Follows a chain of symbolic links one step at a time, for at most kMostLinks steps. Each
 * relative target is resolved against the folder of the link that holds it.
 */
#include "platform/link_target.h"
#include "platform/archive_location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace platform {

namespace {

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;

bool isLink(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

std::string readLink(const std::string& path) {
    std::vector<char> text(PATH_MAX);
    const ssize_t length = readlink(path.c_str(), text.data(), text.size());
    // A length that fills the buffer may have been cut short, so it counts as unreadable, as an
    // error does.
    if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) return {};
    return std::string(text.data(), static_cast<std::size_t>(length));
}

}  // namespace

std::string linkTarget(const std::string& path) {
    std::string at = path;
    for (int links = 0; links < kMostLinks; ++links) {
        if (!isLink(at)) return at;
        const std::string target = readLink(at);
        if (target.empty()) return path;
        at = target.front() == '/' ? target : containingFolder(at) + "/" + target;
    }
    // A path still a link after 40 steps is taken for a loop.
    return path;
}

}  // namespace platform
