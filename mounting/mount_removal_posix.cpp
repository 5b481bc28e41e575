// Taking a kdat mount down on Linux: the mount is found in the process's
// mount table by its absolute path (the root of a mount whose server has
// ended cannot even be looked at), known as kdat's by its kind, then
// unmounted by umount2 where the process may, else by fusermount3 -u.
#include "mounting/mount_removal.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

extern char** environ;

namespace {

// The kind the mount table gives kdat's mounts: FUSE, of subtype kdat.
constexpr char kKdatMountKind[] = "fuse.kdat";
constexpr char kFusermount[] = "fusermount3";

// The mount table writes a blank, a tab, a line end and '\' in a path as
// three octal digits after a '\'.
std::string mountTablePath(const std::string& field) {
    std::string path;
    for (std::size_t at = 0; at < field.size(); ++at) {
        const std::string digits = field.substr(at + 1, 3);
        if (field[at] == '\\' && digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
            path += static_cast<char>(std::strtol(digits.c_str(), nullptr, 8));
            at += 3;
        } else {
            path += field[at];
        }
    }
    return path;
}

std::optional<std::string> resolvedPath(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return std::nullopt;
    std::string absolute(resolved);
    std::free(resolved);
    return absolute;
}

// `path` made absolute: its folder resolved, its last part kept as it
// stands unless it is a link, as the mount's root may not answer.
std::optional<std::string> absoluteMountPath(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    const std::string leaf = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    if (leaf.empty() || leaf == "." || leaf == "..") return resolvedPath(trimmed);
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : trimmed.substr(0, slash);
    const std::optional<std::string> resolvedFolder = resolvedPath(folder);
    if (!resolvedFolder) return std::nullopt;
    const std::string absolute = (*resolvedFolder == "/" ? "" : *resolvedFolder) + "/" + leaf;
    struct stat status;
    if (lstat(absolute.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) return resolvedPath(absolute);
    return absolute;
}

// The kind of what is mounted on `absolute`, the last mount there, which is
// the one seen; nothing when nothing is.
std::optional<std::string> mountedKind(const std::string& absolute) {
    std::ifstream table("/proc/self/mountinfo");
    std::optional<std::string> kind;
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, where;
        fields >> id >> parent >> device >> root >> where;
        const std::size_t separator = line.find(" - ");
        if (separator == std::string::npos || mountTablePath(where) != absolute) continue;
        std::istringstream rest(line.substr(separator + 3));
        std::string type;
        rest >> type;
        kind = type;
    }
    return kind;
}

UnmountResult failedWith(int error) {
    if (error == EBUSY) return {UnmountOutcome::inUse, {}};
    return {UnmountOutcome::cannotUnmount, std::strerror(error)};
}

// fusermount3's own line of why it could not, without its name.
std::string fusermountReason(std::string told) {
    while (!told.empty() && (told.back() == '\n' || told.back() == ' ')) told.pop_back();
    if (const std::size_t end = told.find('\n'); end != std::string::npos) told.erase(end);
    const std::string prefix = std::string(kFusermount) + ": ";
    if (told.starts_with(prefix)) told.erase(0, prefix.size());
    return told.empty() ? std::string(kFusermount) + " failed" : told;
}

// As libfuse unmounts for a user: fusermount3, set-user-ID root, takes down
// a FUSE mount that user made. Its standard error is read for the reason.
UnmountResult unmountThroughFusermount(const std::string& absolute) {
    int told[2];
    if (pipe2(told, O_CLOEXEC) != 0) return failedWith(errno);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, told[1], STDERR_FILENO);
    std::string program = kFusermount, unmount = "-u", endOfOptions = "--", target = absolute;
    char* arguments[] = {program.data(), unmount.data(), endOfOptions.data(), target.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, kFusermount, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(told[1]);
    if (spawned != 0) {
        close(told[0]);
        if (spawned == ENOENT) return {UnmountOutcome::cannotUnmount, "fusermount3 is not installed (the fuse3 package brings it)"};
        return failedWith(spawned);
    }
    std::string message;
    char chunk[512];
    for (ssize_t got = 0; (got = read(told[0], chunk, sizeof chunk)) != 0;) {
        if (got > 0) message.append(chunk, static_cast<std::size_t>(got));
        else if (errno != EINTR) break;
    }
    close(told[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    if (message.find(std::strerror(EBUSY)) != std::string::npos) return {UnmountOutcome::inUse, {}};
    return {UnmountOutcome::cannotUnmount, fusermountReason(message)};
}

}  // namespace

UnmountResult unmountKdatMount(const std::string& mountPoint) {
    const std::optional<std::string> absolute = absoluteMountPath(mountPoint);
    if (!absolute) {
        if (errno == ENOENT || errno == ENOTDIR) return {UnmountOutcome::noSuchFolder, {}};
        return failedWith(errno);
    }
    const std::optional<std::string> kind = mountedKind(*absolute);
    if (!kind) {
        struct stat status;
        if (lstat(absolute->c_str(), &status) != 0 && errno == ENOENT) return {UnmountOutcome::noSuchFolder, {}};
        return {UnmountOutcome::notMounted, {}};
    }
    if (*kind != kKdatMountKind) return {UnmountOutcome::notKdatMount, *kind};
    if (umount2(absolute->c_str(), UMOUNT_NOFOLLOW) == 0) return {};
    if (errno != EPERM) return failedWith(errno);
    return unmountThroughFusermount(*absolute);
}
