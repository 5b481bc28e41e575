#include "platform/archive_lock.h"
#include "platform/pending_file_posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// How often a path replaced while its lock was awaited is tried again.
constexpr int kMostTries = 1000;

}  // namespace

struct ArchiveLock::State {
    int fd = -1;

    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    // Locks `opened`; false when another run holds it and `wait` is false.
    // A file system without locks holds none: the check before the rename
    // is all there is.
    static bool lock(int opened, bool wait) {
        int result = 0;
        while ((result = flock(opened, LOCK_EX | (wait ? 0 : LOCK_NB))) != 0 && errno == EINTR) {
        }
        return result == 0 || locksUnsupported(errno);
    }
};

ArchiveLock::ArchiveLock() : state_(std::make_unique<State>()) {}

ArchiveLock::~ArchiveLock() {
    state_->close();
}

LockOutcome ArchiveLock::take(const std::string& path, bool wait) {
    State& state = *state_;
    state.close();
    path_ = path;
    links_ = 0;
    for (int tries = 0; tries < kMostTries; ++tries) {
        status_ = fileStatus(path);
        const int opened = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat held;
        if (opened < 0 || fstat(opened, &held) != 0 || !S_ISREG(held.st_mode)) {
            if (opened >= 0) ::close(opened);
            return LockOutcome::nothing;
        }
        if (!State::lock(opened, wait)) {
            ::close(opened);
            return LockOutcome::busy;
        }
        // The run it waited for may have renamed a new file over the one locked.
        struct stat named;
        if (stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            state.fd = opened;
            status_ = fileStatus(path);
            links_ = static_cast<std::uint64_t>(held.st_nlink);
            return LockOutcome::held;
        }
        ::close(opened);
    }
    return LockOutcome::busy;
}

}  // namespace platform
