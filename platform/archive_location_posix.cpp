/*
 * Answers the archive-location questions on POSIX. findArchiveFolder makes the path absolute
 * against getcwd with the shared folder rules, then copies the folder into the caller's fixed
 * buffer. The other calls ask stat or std::filesystem what stands at a path.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "platform/text_buffer.h"
#include "platform/archive_folder_rules.h"
#include "platform/archive_location.h"

namespace platform {

namespace {

std::string currentFolder() {
    // getcwd with a null buffer and size 0 allocates a buffer that fits, freed here by std::free.
    // When getcwd fails, the result is empty.
    const std::unique_ptr<char, decltype(&std::free)> path(getcwd(nullptr, 0), &std::free);
    return path ? std::string(path.get()) : std::string();
}

}  // namespace

void findArchiveFolder(const char* archivePath, char* folder, std::size_t capacity) {
    std::string absolutePath = archivePath;
    if (absolutePath.empty() || absolutePath.front() != '/') {
        const std::string current = currentFolder();
        // Without a current folder there is nothing to resolve a relative path against.
        if (current.empty()) {
            copyText(folder, capacity, "");
            return;
        }
        absolutePath = posixAbsolutePath(current, absolutePath);
    }
    copyText(folder, capacity, posixArchiveFolder(absolutePath).c_str());
}

std::string containingFolder(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return ".";
    // A file in the root gives "/", and "a/b/x" gives "a/b".
    return slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
}

bool isRegularFile(const char* path) {
    struct stat status;
    return stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

bool somethingAt(const char* path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// The open itself tells no more than that it failed; the file's status tells
// what stands there.
std::string whyNotOpened(const char* path) {
    std::error_code error;
    // The error_code overload reports failure through `error` and does not throw.
    const auto status = std::filesystem::status(path, error);
    if (error) return error.message();
    if (std::filesystem::is_directory(status)) return "it is a folder";
    if (!std::filesystem::is_regular_file(status)) return "not a regular file";
    // An existing regular file that would not open is put down to permissions.
    return "permission denied";
}

}  // namespace platform
