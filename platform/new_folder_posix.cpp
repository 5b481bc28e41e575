/*
 * Makes a folder with mkdir. An entry already at the path (EEXIST) is told apart from other
 * failures, whose strerror text goes to reason.
 */
#include "platform/new_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace platform {

NewFolder makeNewFolder(const std::string& path, std::string& reason) {
    if (mkdir(path.c_str(), 0777) == 0) return NewFolder::made;
    if (errno == EEXIST) return NewFolder::taken;
    reason = std::strerror(errno);
    return NewFolder::failed;
}

}  // namespace platform
