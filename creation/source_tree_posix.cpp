// The tree to pack on a POSIX host, walked by open folder descriptors: each
// thing is looked at without following links, and each folder is entered
// with O_NOFOLLOW, so a link that appears meanwhile is not followed either.
#include "creation/source_tree.h"
#include "platform/file_identity_posix.h"
#include "platform/temporary_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {

struct Walk {
    const WalkRules& rules;
    std::vector<SourceItem>& items;

    // With no rule, or with no components (the path given itself, alone), nothing is excluded.
    bool excluded(const std::vector<std::string>& components) const {
        return rules.excluded && !components.empty() && rules.excluded(components);
    }
};

std::string childPath(const std::string& folder, const std::string& name) {
    // No slash goes after an empty folder or one already ending in '/': ("", "a") gives "a", ("/",
    // "a") gives "/a", ("x", "a") gives "x/a".
    return folder.empty() || folder.back() == '/' ? folder + name : folder + '/' + name;
}

void report(Walk& walk, SourceKind kind, std::vector<std::string> components, const std::string& path,
            std::uint64_t size = 0, int error = 0) {
    SourceItem item;
    item.kind = kind;
    item.components = std::move(components);
    item.shownPath = path;
    // Both paths start the same; walkSource replaces hostPath for a file given through a link.
    item.hostPath = path;
    item.size = size;
    // An error of 0 leaves reason empty, as for a missing path.
    if (error != 0) item.reason = std::strerror(error);
    walk.items.push_back(std::move(item));
}

bool isLeftOut(const Walk& walk, const struct stat& folder, const std::string& name) {
    const LeftOut& leftOut = walk.rules.leftOut;
    // A name is left out only when isTheArchive accepts the folder and the name equals one of the
    // leaves exactly.
    return platform::isTheArchive(folder, leftOut.folder) &&
           std::find(leftOut.leaves.begin(), leftOut.leaves.end(), name) != leftOut.leaves.end();
}

std::vector<std::string> namesIn(DIR* folder) {
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure; the caller clears errno first to tell
    // the two apart.
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    return names;
}

std::size_t joinedLength(const std::vector<std::string>& components) {
    std::size_t length = 0;
    // Each component counts one more for its separator: {"ab", "c"} gives 5.
    for (const std::string& component : components) length += component.size() + 1;
    return length;
}

// Takes over `fd`, an open folder, and reports everything beneath it.
void walkFolder(Walk& walk, int fd, const std::vector<std::string>& components, const std::string& path) {
    struct stat folderStatus;
    // A failed fstat gives no DIR either, and errno is then fstat's; fd stays the caller's until
    // fdopendir succeeds, so it is closed below.
    DIR* folder = fstat(fd, &folderStatus) == 0 ? fdopendir(fd) : nullptr;
    if (folder == nullptr) {
        report(walk, SourceKind::unreadable, components, path, 0, errno);
        close(fd);
        return;
    }
    // Cleared so that a failing readdir shows; the names read before the failure are still walked.
    errno = 0;
    const std::vector<std::string> names = namesIn(folder);
    if (errno != 0) report(walk, SourceKind::unreadable, components, path, 0, errno);
    bool holdsAnything = false;
    for (const std::string& name : names) {
        // The archive and its temporary file count for nothing, so a folder holding only them is
        // reported as empty.
        if (isLeftOut(walk, folderStatus, name)) continue;
        holdsAnything = true;  // something left out on the user's word still makes the folder no empty one
        std::vector<std::string> below = components;
        below.push_back(name);
        // Excluded names are neither looked at nor reported, and an excluded folder is not
        // entered.
        if (walk.excluded(below)) continue;
        const std::string childAt = childPath(path, name);
        struct stat status;
        // AT_SYMLINK_NOFOLLOW: a link is reported as a link, never as what it leads to.
        if (fstatat(dirfd(folder), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            report(walk, SourceKind::unreadable, std::move(below), childAt, 0, errno);
        } else if (S_ISREG(status.st_mode)) {
            // A regular file with a temporary name is reported as temporary, with its size, rather
            // than as a file.
            const SourceKind kind = platform::isTemporaryName(name) ? SourceKind::temporary : SourceKind::file;
            report(walk, kind, std::move(below), childAt, static_cast<std::uint64_t>(status.st_size));
        } else if (S_ISLNK(status.st_mode)) {
            report(walk, SourceKind::link, std::move(below), childAt);
        } else if (!S_ISDIR(status.st_mode)) {
            report(walk, SourceKind::special, std::move(below), childAt);
        } else if (joinedLength(below) > walk.rules.deepestPath) {
            report(walk, SourceKind::tooDeep, std::move(below), childAt);
        } else {
            // O_NOFOLLOW: a name that became a link since fstatat fails to open and is reported
            // unreadable, not followed.
            const int child = openat(dirfd(folder), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) report(walk, SourceKind::unreadable, std::move(below), childAt, 0, errno);
            else walkFolder(walk, child, below, childAt);
        }
    }
    // A folder whose listing failed before any name is reported empty as well as unreadable.
    if (!holdsAnything) report(walk, SourceKind::emptyFolder, components, path);
    // closedir also closes the descriptor fdopendir took over.
    closedir(folder);
}

std::string leafOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file named by the path given is left out when it is the archive itself.
bool isLeftOutFile(const Walk& walk, const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    // The folder of "a.dat" is ".", of "/a.dat" is "/", of "x/a.dat" is "x".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat status;
    return stat(folder.c_str(), &status) == 0 && isLeftOut(walk, status, leafOf(path));
}

// The names of a path given under -C, "." and empty ones dropped; nothing
// when it is absolute or climbs with "..".
std::optional<std::vector<std::string>> keptComponents(const std::string& path) {
    // "a/./b//c" gives {"a", "b", "c"}; "/a" and "a/../b" give nothing.
    if (path.starts_with('/')) return std::nullopt;
    std::vector<std::string> kept;
    std::size_t start = 0;
    // start runs up to size inclusive so the last name is read; a trailing slash yields an empty
    // name, which is dropped.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string name = path.substr(start, end - start);
        // Any "..", even one that would stay inside like "a/..", refuses the whole path.
        if (name == "..") return std::nullopt;
        if (!name.empty() && name != ".") kept.push_back(name);
        start = end + 1;
    }
    return kept;
}

std::string joinedPath(const std::string& folder, const std::vector<std::string>& kept) {
    std::string path = folder;
    // ("src", {"a", "b"}) gives "src/a/b".
    for (const std::string& name : kept) path = childPath(path, name);
    return path;
}

}  // namespace

std::vector<SourceItem> walkSource(const SourcePath& source, const WalkRules& rules) {
    std::vector<SourceItem> items;
    Walk walk{rules, items};
    std::vector<std::string> kept;
    std::string path = source.path;
    if (source.folder) {
        // Under -C the walk starts at the folder joined with the kept names, and those names stay
        // in front of every component.
        const std::optional<std::vector<std::string>> components = keptComponents(source.path);
        if (!components) {
            report(walk, SourceKind::outside, {}, source.path);
            return items;
        }
        kept = *components;
        path = joinedPath(*source.folder, kept);
    }
    struct stat status;
    // stat follows a link named by the path itself, so a link to a folder is entered and a link to
    // a file is read.
    if (stat(path.c_str(), &status) != 0) {
        const int error = errno;
        // ENOENT and ENOTDIR mean nothing is there: missing, with no reason; any other error is
        // unreadable, with the host's words.
        report(walk, error == ENOENT || error == ENOTDIR ? SourceKind::missing : SourceKind::unreadable, {}, path, 0,
               error == ENOENT || error == ENOTDIR ? 0 : error);
    } else if (S_ISDIR(status.st_mode)) {
        // An excluded folder given as the path is dropped whole, with nothing reported.
        if (walk.excluded(kept)) return items;
        // No O_NOFOLLOW here: the path given may itself be a link, which is followed.
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) report(walk, SourceKind::unreadable, kept, path, 0, errno);
        else walkFolder(walk, fd, kept, path);
    } else {
        // Alone, a file is named by its leaf; under -C, by the kept names.
        std::vector<std::string> named = kept.empty() ? std::vector<std::string>{leafOf(path)} : kept;
        if (walk.excluded(named)) return items;
        // Not a regular file even after following links: a device, pipe or socket.
        if (!S_ISREG(status.st_mode)) {
            report(walk, SourceKind::special, std::move(named), path);
        } else if (platform::isTemporaryName(leafOf(path))) {
            report(walk, SourceKind::temporary, std::move(named), path, static_cast<std::uint64_t>(status.st_size));
        } else if (!isLeftOutFile(walk, path)) {
            report(walk, SourceKind::file, std::move(named), path, static_cast<std::uint64_t>(status.st_size));
            // A link given as the path is read through, where the file is; its name stays the link's.
            const std::unique_ptr<char, decltype(&std::free)> target(realpath(path.c_str(), nullptr), &std::free);
            // When realpath fails, hostPath stays the path given.
            if (target) items.back().hostPath = target.get();
        }
    }
    return items;
}

std::optional<std::string> sourceFolderRefusal(const std::string& folder) {
    struct stat status;
    if (stat(folder.c_str(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? "no such folder" : "cannot read: " + std::string(std::strerror(errno));
    if (!S_ISDIR(status.st_mode)) return "not a folder";
    return std::nullopt;
}

bool isFolder(const std::string& path) {
    struct stat status;
    // stat follows links, so a link to a folder counts as a folder.
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

struct SourceFile::State {
    int fd = -1;
    int error = 0;
};

SourceFile::SourceFile() : state_(std::make_unique<State>()) {}

SourceFile::~SourceFile() {
    if (state_->fd >= 0) close(state_->fd);
}

// O_NOFOLLOW and O_NONBLOCK: a link or a pipe put in the file's place since
// the walk is neither followed nor waited on.
bool SourceFile::open(const std::string& hostPath, std::string& reason) {
    State& state = *state_;
    // Opening again closes the file held before.
    if (state.fd >= 0) close(state.fd);
    state.fd = ::open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat status;
    // errno from open, else from fstat, else 0 when both succeed.
    int error = state.fd < 0 ? errno : fstat(state.fd, &status) != 0 ? errno : 0;
    if (error == 0 && !S_ISREG(status.st_mode)) error = EINVAL;
    // O_NOFOLLOW refuses a link with ELOOP, so a link in the file's place is no longer a regular
    // file, like a pipe or device.
    if (error == ELOOP) error = EINVAL;
    if (error != 0) {
        reason = error == EINVAL ? "no longer a regular file" : std::strerror(error);
        return false;
    }
    // Only a hint to read ahead; its result is ignored.
    posix_fadvise(state.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

std::int64_t SourceFile::read(unsigned char* into, std::size_t capacity) {
    for (;;) {
        const ssize_t count = ::read(state_->fd, into, capacity);
        // A count of 0 means the end; EINTR is retried, and any other error is kept for failure().
        if (count >= 0) return count;
        if (errno != EINTR) {
            state_->error = errno;
            return -1;
        }
    }
}

bool SourceFile::rewind() {
    // Only a resulting offset of 0 counts as success; on failure errno is kept for failure().
    if (lseek(state_->fd, 0, SEEK_SET) == 0) return true;
    state_->error = errno;
    return false;
}

std::string SourceFile::failure() const {
    return std::strerror(state_->error);
}
