// The output tree on a POSIX host, held as open folders: every folder is
// entered by its descriptor with O_NOFOLLOW, so a link put in the way is
// refused however the path looks, and files are made and renamed relative to
// the folder that holds them.
#include "extraction/output_tree.h"
#include "platform/output_files_posix.h"
#include "platform/pending_file_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

namespace {

TreeResult hostFailure(std::string where, int error) {
    return {TreeOutcome::failed, std::move(where), std::strerror(error)};
}

std::string joined(std::span<const std::string_view> components, std::size_t count) {
    std::string path;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) path += '/';
        path += components[i];
    }
    return path;
}

bool writeWhole(int fd, const unsigned char* bytes, std::uint64_t length) {
    while (length > 0) {
        const std::size_t chunk = length < (std::uint64_t{1} << 30) ? static_cast<std::size_t>(length) : std::size_t{1} << 30;
        const ssize_t written = write(fd, bytes, chunk);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        length -= static_cast<std::uint64_t>(written);
    }
    return true;
}

}  // namespace

struct OutputTree::State {
    // levels[0] is the destination; levels[i] the folder of components[i - 1].
    std::vector<int> levels;
    std::vector<std::string> components;
    std::mt19937_64 temporaryNames{std::random_device{}()};

    int folder() const { return levels.back(); }

    std::string pathOf(std::string_view leaf) const {
        std::string path;
        for (const std::string& component : components) path += component + '/';
        return path.append(leaf);
    }

    void closeBelow(std::size_t depth) {
        while (levels.size() > depth + 1) {
            close(levels.back());
            levels.pop_back();
            components.pop_back();
        }
    }
};

OutputTree::OutputTree() : state_(std::make_unique<State>()) {}

OutputTree::~OutputTree() {
    state_->closeBelow(0);
    if (!state_->levels.empty()) close(state_->levels.front());
}

TreeResult OutputTree::open(const std::string& destination, platform::NameForm) {
    platform::letOversizedWritesFail();
    std::error_code error;
    std::filesystem::create_directories(destination, error);
    const int fd = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return hostFailure(destination, error ? error.value() : errno);
    state_->levels.assign(1, fd);
    state_->components.clear();
    return {};
}

TreeResult OutputTree::reachFolder(std::span<const std::string_view> components) {
    State& state = *state_;
    std::size_t shared = 0;
    while (shared < components.size() && shared < state.components.size() &&
           state.components[shared] == components[shared])
        ++shared;
    state.closeBelow(shared);
    for (std::size_t depth = shared; depth < components.size(); ++depth) {
        const std::string name(components[depth]);
        if (mkdirat(state.folder(), name.c_str(), 0777) != 0 && errno != EEXIST)
            return hostFailure(joined(components, depth + 1), errno);
        const int fd = openat(state.folder(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            struct stat status;
            if (fstatat(state.folder(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
                if (S_ISLNK(status.st_mode)) return {TreeOutcome::linkInTheWay, joined(components, depth + 1), {}};
                if (!S_ISDIR(status.st_mode)) return {TreeOutcome::notAFolder, joined(components, depth + 1), {}};
            }
            return hostFailure(joined(components, depth + 1), error);
        }
        state.levels.push_back(fd);
        state.components.push_back(name);
    }
    return {};
}

FileSlot OutputTree::inspect(std::string_view leaf, const platform::FileIdentity& archive) {
    struct stat status;
    if (fstatat(state_->folder(), std::string(leaf).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return FileSlot::empty;
    if (S_ISLNK(status.st_mode)) return FileSlot::link;
    if (!S_ISREG(status.st_mode)) return FileSlot::notAFile;
    return platform::isTheArchive(status, archive) ? FileSlot::theArchive : FileSlot::regularFile;
}

TreeResult OutputTree::placeFile(std::string_view leaf, const unsigned char* bytes, std::uint64_t length) {
    State& state = *state_;
    // O_EXCL: the temporary name is never one that someone else put there.
    const int fd = platform::createPendingFile(state.folder(), state.temporaryNames);
    if (fd < 0) return hostFailure(state.pathOf(leaf), errno);
    const std::string temporary = platform::pendingName();
    bool written = writeWhole(fd, bytes, length);
    int error = written ? 0 : errno;
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    const std::string target(leaf);
    // rename replaces a link at the target, never what it points to.
    if (written && renameat(state.folder(), temporary.c_str(), state.folder(), target.c_str()) == 0) {
        platform::releasePendingFile();
        return {};
    }
    if (written) error = errno;
    unlinkat(state.folder(), temporary.c_str(), 0);
    platform::releasePendingFile();
    return hostFailure(state.pathOf(leaf), error);
}
