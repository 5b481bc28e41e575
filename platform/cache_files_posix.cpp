// The cache folder and its files on a POSIX host.
#include "platform/cache_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <random>

namespace platform {

namespace {

// The folder and every missing one above it.
bool makeFolders(const std::string& folder) {
    // Each prefix before a '/' is made in turn, starting after the leading slash, so "/a/b" makes
    // "/a" and then "/a/b". A part that already exists is passed over.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

bool writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(descriptor, bytes.data(), bytes.size());
        // An interrupted write is retried, and a short write carries on from where it stopped.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

std::string userCacheFolder() {
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    // Only an absolute value counts, so a relative XDG_CACHE_HOME or HOME is passed over.
    if (cacheHome && cacheHome[0] == '/') return std::string(cacheHome) + "/kdat";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.cache/kdat";
    return {};
}

std::string absolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // lexically_normal drops "." and ".." as text, without looking at the disk or following links.
    return error ? std::string() : absolute.lexically_normal().string();
}

bool readCacheFile(const std::string& folder, const std::string& name, std::string& bytes, std::size_t limit) {
    const std::string path = folder + "/" + name;
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    bytes.clear();
    char buffer[65536];
    bool sound = true;
    for (;;) {
        const ssize_t count = read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            // A count of 0 is end of file and success; a negative count is a read error.
            sound = count == 0;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
        // Reading stops as soon as the total passes limit, so an oversized file costs at most one
        // more 64 KiB buffer.
        if (bytes.size() > limit) {
            sound = false;
            break;
        }
    }
    close(descriptor);
    return sound;
}

bool replaceCacheFile(const std::string& folder, const std::string& name, std::string_view bytes) {
    if (folder.empty() || !makeFolders(folder)) return false;
    std::random_device seed;
    // A hidden name with a random number, opened with O_EXCL, keeps two writers off the same
    // temporary file.
    const std::string temporary = folder + "/." + name + "." + std::to_string(seed()) + ".part";
    const int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) return false;
    const bool written = writeAll(descriptor, bytes);
    const bool closed = close(descriptor) == 0;
    // rename swaps in the new file in one step, so a reader sees either the old file or the new
    // one. On any failure the temporary file is removed and the old file stays.
    if (written && closed && std::rename(temporary.c_str(), (folder + "/" + name).c_str()) == 0) return true;
    unlink(temporary.c_str());
    return false;
}

}  // namespace platform
