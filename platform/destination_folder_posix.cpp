// The destination's volume and lineage on a POSIX host: statvfs for the
// room, realpath for where the folder really lies, and stat for each folder
// above it.
#include "platform/destination_folder.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdlib>
#include <limits>
#include <memory>

namespace platform {

namespace {

bool isFolder(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The folder that stands, beneath which the rest of `folder` would be made
// as extraction makes it (create_directories): each name that stands as a
// folder is taken, a link too; ".." after a folder still to be made undoes
// it, and after one that stands leads to the parent the host gives it.
std::string nearestStandingFolder(const std::string& folder, bool& itself) {
    std::string standing = !folder.empty() && folder.front() == '/' ? "/" : ".";
    std::vector<std::string> toMake;
    for (std::size_t at = 0; at <= folder.size();) {
        std::size_t slash = folder.find('/', at);
        if (slash == std::string::npos) slash = folder.size();
        const std::string name = folder.substr(at, slash - at);
        at = slash + 1;
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            if (!toMake.empty()) toMake.pop_back();
            else standing = joined(standing, name);
            continue;
        }
        if (toMake.empty() && isFolder(joined(standing, name))) standing = joined(standing, name);
        else toMake.push_back(name);
    }
    itself = toMake.empty();
    return standing;
}

std::string parentOf(const std::string& absolute) {
    const std::size_t slash = absolute.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : absolute.substr(0, slash);
}

}  // namespace

std::optional<std::uint64_t> freeSpaceFor(const std::string& folder) {
    struct statvfs volume;
    bool itself = false;
    if (statvfs(nearestStandingFolder(folder, itself).c_str(), &volume) != 0) return std::nullopt;
    const std::uint64_t unit = volume.f_frsize != 0 ? volume.f_frsize : volume.f_bsize;
    const std::uint64_t blocks = volume.f_bavail;
    if (unit != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / unit)
        return std::numeric_limits<std::uint64_t>::max();
    return blocks * unit;
}

// realpath resolves every link and "..", so the folders above the result,
// cut off one name at a time, are the ones the folder really lies in.
FolderLineage folderLineage(const std::string& folder) {
    FolderLineage lineage;
    const std::string standing = nearestStandingFolder(folder, lineage.standing);
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(standing.c_str(), nullptr), &std::free);
    if (!real) return {};
    for (std::string path = real.get();; path = parentOf(path)) {
        const FileIdentity identity = identifyFile(path.c_str());
        if (identity.known) lineage.folders.push_back(identity);
        if (path == "/") break;
    }
    return lineage;
}

}  // namespace platform
