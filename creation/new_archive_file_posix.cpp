// A new archive on a POSIX host: the temporary file is made and renamed
// relative to the open folder that holds the archive, so the two names stay
// in one folder whatever happens to the path meanwhile.
#include "creation/new_archive_file.h"
#include "platform/output_files_posix.h"
#include "platform/pending_file_posix.h"
#include "platform/archive_location.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

// Bytes written between two requests that the disk take them.
constexpr std::uint64_t kWriteBackStep = std::uint64_t{8} << 20;

struct NewArchiveFile::State {
    int folder = -1;
    int file = -1;
    platform::FileIdentity folderIdentity;
    std::string finalLeaf;
    std::string temporary;
    std::string failure;
    std::mt19937_64 names{std::random_device{}()};
    bool writingBack = false;
    std::uint64_t writtenEnd = 0;   // the end of the bytes written so far
    std::uint64_t handedOver = 0;   // the disk has been asked for the bytes before this

    // Asks the disk to take what was written since it was last asked, once
    // that is a step's worth: only a start, the writing goes on while the
    // disk takes them, and commit's fsync tells whether they arrived.
    void wrote(std::uint64_t end) {
        if (end > writtenEnd) writtenEnd = end;
        if (!writingBack || writtenEnd - handedOver < kWriteBackStep) return;
        sync_file_range(file, static_cast<off_t>(handedOver), static_cast<off_t>(writtenEnd - handedOver),
                        SYNC_FILE_RANGE_WRITE);
        handedOver = writtenEnd;
    }

    bool fail(int error) {
        failure = std::strerror(error);
        return false;
    }
    CommitOutcome failedWith(int error) {
        fail(error);
        return CommitOutcome::failed;
    }
};

bool somethingAt(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

NewArchiveFile::NewArchiveFile() : state_(std::make_unique<State>()) {}

NewArchiveFile::~NewArchiveFile() {
    discard();
    if (state_->folder >= 0) close(state_->folder);
}

bool NewArchiveFile::create(const std::string& path, std::string& reason) {
    State& state = *state_;
    const std::size_t slash = path.find_last_of('/');
    state.finalLeaf = slash == std::string::npos ? path : path.substr(slash + 1);
    if (state.finalLeaf.empty() || state.finalLeaf == "." || state.finalLeaf == "..") {
        reason = std::strerror(EISDIR);
        return false;
    }
    platform::letOversizedWritesFail();
    state.folder = open(platform::containingFolder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status;
    if (state.folder < 0 || fstat(state.folder, &status) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    state.folderIdentity = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino), true};
    platform::holdFolderForWriting(state.folder);
    // A folder there could never be replaced: better said now than after packing.
    if (fstatat(state.folder, state.finalLeaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode)) {
        reason = std::strerror(EISDIR);
        return false;
    }
    state.file = platform::createPendingFile(state.folder, state.finalLeaf, state.names, state.temporary);
    if (state.file < 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

platform::FileIdentity NewArchiveFile::folder() const { return state_->folderIdentity; }
std::string NewArchiveFile::finalLeaf() const { return state_->finalLeaf; }
std::string NewArchiveFile::temporaryLeaf() const { return state_->temporary; }
std::string NewArchiveFile::failure() const { return state_->failure; }

bool NewArchiveFile::writeAt(std::uint64_t offset, const unsigned char* bytes, std::size_t length) {
    State& state = *state_;
    while (length > 0) {
        const ssize_t written = pwrite(state.file, bytes, length, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return state.fail(written < 0 ? errno : ENOSPC);
        bytes += written;
        length -= static_cast<std::size_t>(written);
        offset += static_cast<std::uint64_t>(written);
    }
    state.wrote(offset);
    return true;
}

bool NewArchiveFile::copyAt(std::uint64_t offset, const platform::PositionedFile& from, std::uint64_t fromOffset,
                            std::uint64_t length) {
    State& state = *state_;
    const int source = static_cast<int>(from.hostHandle());
    auto in = static_cast<off64_t>(fromOffset);
    auto out = static_cast<off64_t>(offset);
    while (length > 0) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(length, std::uint64_t{1} << 30));
        const ssize_t copied = copy_file_range(source, &in, state.file, &out, chunk, 0);
        if (copied < 0 && errno == EINTR) continue;
        // Unable (another file system, an old kernel), failed, or at the
        // source's end: reading and writing will tell which.
        if (copied <= 0) return false;
        length -= static_cast<std::uint64_t>(copied);
        state.wrote(static_cast<std::uint64_t>(out));
    }
    return true;
}

void NewArchiveFile::writeBackAsWritten() { state_->writingBack = true; }

namespace {

// Where hard links are unknown (FAT, some network shares), a look before
// the rename is the best that can be done.
bool linksUnsupported(int error) {
    return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == EXDEV || error == EMLINK ||
           error == ENOSYS;
}

// The new file takes the mode of the one it replaces, and its owner and
// group where this user may give them (an owner may give a file to a group
// of his; only root to another owner): a private archive stays private.
void takeOverAttributes(int file, int folder, const char* target) {
    struct stat replaced;
    if (fstatat(folder, target, &replaced, 0) != 0 || !S_ISREG(replaced.st_mode)) return;
    if (fchown(file, replaced.st_uid, replaced.st_gid) != 0 && fchown(file, static_cast<uid_t>(-1), replaced.st_gid) != 0) {
        // Left as this user's: nothing else can be done without the right.
    }
    fchmod(file, replaced.st_mode & 07777);
}

}  // namespace

CommitOutcome NewArchiveFile::commit(std::uint64_t length, bool replace) {
    State& state = *state_;
    const char* temporary = state.temporary.c_str();
    const char* target = state.finalLeaf.c_str();
    if (ftruncate(state.file, static_cast<off_t>(length)) != 0) return state.failedWith(errno);
    if (replace) takeOverAttributes(state.file, state.folder, target);
    if (fsync(state.file) != 0) return state.failedWith(errno);
    if (replace) {
        // rename replaces a link at the target, never what it leads to.
        if (renameat(state.folder, temporary, state.folder, target) != 0) return state.failedWith(errno);
    } else if (linkat(state.folder, temporary, state.folder, target, 0) == 0) {
        unlinkat(state.folder, temporary, 0);
    } else {
        const int error = errno;
        struct stat status;
        if (error == EEXIST || (linksUnsupported(error) && fstatat(state.folder, target, &status, AT_SYMLINK_NOFOLLOW) == 0))
            return CommitOutcome::exists;
        if (!linksUnsupported(error)) return state.failedWith(error);
        if (renameat(state.folder, temporary, state.folder, target) != 0) return state.failedWith(errno);
    }
    // Flushed already: a failure to close says nothing of the bytes.
    close(state.file);
    state.file = -1;
    state.temporary.clear();
    platform::releasePendingFile();
    fsync(state.folder);  // the new name on the disk too; not every file system can
    return CommitOutcome::done;
}

void NewArchiveFile::discard() {
    State& state = *state_;
    if (state.file >= 0) close(state.file);
    state.file = -1;
    if (!state.temporary.empty()) {
        unlinkat(state.folder, state.temporary.c_str(), 0);
        state.temporary.clear();
        platform::releasePendingFile();
    }
}
