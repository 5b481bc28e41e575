// The output tree's host half on POSIX, held as open folders: every folder is
// entered by its descriptor with O_NOFOLLOW, so a link put in the way is
// refused however the path looks, and files are made and renamed relative to
// the folder that holds them.
#include "extraction/output_tree_host.h"
#include "platform/file_identity_posix.h"
#include "platform/output_files_posix.h"
#include "platform/leftover_files_posix.h"
#include "platform/pending_file_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace tree_host {

// Each held folder is one open descriptor, and every later call names its files relative to it, so
// the folder's path is never looked up again.
struct Folder {
    int fd = -1;
};

// Closes the descriptor before freeing the Folder, so dropping a HeldFolder releases both.
void LetGo::operator()(Folder* folder) const {
    close(folder->fd);
    delete folder;
}

}  // namespace tree_host

namespace {

using tree_host::Entered;
using tree_host::Step;

// Builds a failed Step from one errno value: strerror gives its words, and the same number goes to
// lastingRefusal for `lasting`.
Step hostFailure(int error) {
    return {TreeOutcome::failed, std::strerror(error), platform::lastingRefusal(static_cast<unsigned long>(error))};
}

// The step is done and `existed` keeps its default of true; callers that made the folder set it
// themselves.
Entered holding(int fd) {
    return {{}, tree_host::HeldFolder(new tree_host::Folder{fd})};
}

// Writes at most 1 GiB per call and moves on by what each call took, so 2.5 GiB needs at least
// three writes; EINTR is retried, and a zero-byte write counts as failure.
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

// Writes to the temporary file, keeping the host's first refusal.
class DescriptorWriter final : public FileWriter {
public:
    explicit DescriptorWriter(int fd) : fd_(fd) {}

    // Once an error is kept, every later write fails without touching the file, so placeFile sees
    // the first refusal; a zero-byte write may leave errno at 0, hence EIO.
    bool write(const unsigned char* bytes, std::uint64_t length) override {
        if (error_ != 0) return false;
        if (writeWhole(fd_, bytes, length)) return true;
        error_ = errno != 0 ? errno : EIO;
        return false;
    }

    int error() const { return error_; }

private:
    int fd_;
    int error_ = 0;
};

}  // namespace

namespace tree_host {

std::uint64_t temporaryNameSeed() {
    return std::random_device{}();
}

// The destination is opened without O_NOFOLLOW, so a link there is followed. When the open fails,
// the creation error comes first, since it is the likelier reason the folder is missing.
Entered holdDestination(const std::string& destination, platform::NameForm) {
    platform::letOversizedWritesFail();
    std::error_code error;
    const bool made = std::filesystem::create_directories(destination, error);
    const int fd = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {hostFailure(error ? error.value() : errno), nullptr};
    Entered held = holding(fd);
    held.existed = !made;
    return held;
}

Entered enterFolder(const Folder& parent, std::string_view name, platform::NameForm) {
    const std::string component(name);
    // EEXIST says only that something has the name; openat below decides whether it is a folder.
    const bool made = mkdirat(parent.fd, component.c_str(), 0777) == 0;
    if (!made && errno != EEXIST) return {hostFailure(errno), nullptr};
    const int fd = openat(parent.fd, component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        Entered entered = holding(fd);
        entered.existed = !made;
        return entered;
    }
    // Saved before fstatat, which may overwrite errno.
    const int error = errno;
    struct stat status;
    // A link or non-folder has its own outcome; anything else, or a failed fstatat, reports
    // openat's error.
    if (fstatat(parent.fd, component.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(status.st_mode)) return {{TreeOutcome::linkInTheWay, {}}, nullptr};
        if (!S_ISDIR(status.st_mode)) return {{TreeOutcome::notAFolder, {}}, nullptr};
    }
    return {hostFailure(error), nullptr};
}

// Without removal the folder is still held through holdFolderForWriting, and no files are reported
// removed.
platform::RemovedFiles holdForWriting(const Folder& folder, bool ridOfLeftovers) {
    if (ridOfLeftovers) return platform::removeLeftovers(folder.fd);
    platform::holdFolderForWriting(folder.fd);
    return {};
}

FileSlot inspect(const Folder& folder, std::string_view leaf, const platform::FileIdentity& archive,
                 platform::NameForm) {
    struct stat status;
    // Any fstatat failure, not only a missing name, counts as an empty slot.
    if (fstatat(folder.fd, std::string(leaf).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return FileSlot::empty;
    if (S_ISLNK(status.st_mode)) return FileSlot::link;
    if (!S_ISREG(status.st_mode)) return FileSlot::notAFile;
    return platform::isTheArchive(status, archive) ? FileSlot::theArchive : FileSlot::regularFile;
}

Step placeFile(const Folder& folder, std::string_view leaf, const FileContent& content,
               std::mt19937_64& temporaryNames, platform::NameForm) {
    // O_EXCL: the temporary name is never one that someone else put there.
    std::string temporary;
    const int fd = platform::createPendingFile(folder.fd, leaf, temporaryNames, temporary);
    if (fd < 0) return hostFailure(errno);
    DescriptorWriter writer(fd);
    // The content may give up without a host error; `complete` is then false while the writer's
    // error stays 0.
    const bool complete = content(writer);
    int error = writer.error();
    bool written = complete && error == 0;
    // A close failure counts only when writing had succeeded, so the first error is kept.
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    const std::string target(leaf);
    // rename replaces a link at the target, never what it points to.
    const bool placed = written && renameat(folder.fd, temporary.c_str(), folder.fd, target.c_str()) == 0;
    if (written && !placed) error = errno;
    // On every path that did not rename, the temporary file is removed; releasePendingFile runs
    // either way.
    if (!placed) unlinkat(folder.fd, temporary.c_str(), 0);
    platform::releasePendingFile();
    if (placed) return {};
    // No host error means the content gave up, so the step is abandoned rather than failed.
    if (error == 0) return {TreeOutcome::abandoned, {}};
    return hostFailure(error);
}

}  // namespace tree_host
