/*
 * Remembers the one temporary file being written, in fixed global memory a signal handler can
 * read, and removes it when SIGINT, SIGTERM or SIGHUP ends the run. createPendingFile installs the
 * handlers once and marks the file active; releasePendingFile clears the mark.
 */
#include "platform/pending_file_posix.h"
#include "platform/temporary_names.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace platform {

namespace {

struct PendingFile {
    volatile std::sig_atomic_t active = 0;
    int folder = -1;
    char name[256] = {};
};
PendingFile pending;

// Uses only unlinkat, signal and raise, which POSIX allows in a handler; restoring the default
// action and raising again ends the process as the signal would have.
extern "C" void removePendingAndStop(int signalNumber) {
    if (pending.active) unlinkat(pending.folder, pending.name, 0);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

// Left alone where the signal is ignored already (nohup, a shell's background job).
void removePendingOnInterrupt() {
    static const bool installed = [] {
        for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction current {};
            if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
            struct sigaction removing {};
            removing.sa_handler = removePendingAndStop;
            sigemptyset(&removing.sa_mask);
            sigaction(signalNumber, &removing, nullptr);
        }
        return true;
    }();
    (void)installed;
}

}  // namespace

bool locksUnsupported(int error) {
    return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS;
}

int createPendingFile(int folder, std::string_view finalLeaf, std::mt19937_64& names, std::string& name) {
    removePendingOnInterrupt();
    // Cleared before the name is rewritten, so a signal never removes a name that is half copied
    // or belongs to a finished file.
    pending.active = 0;
    int fd = -1;
    // Only EEXIST leads to another try, with a new random name, at most 16 in all.
    for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        name = temporaryName(finalLeaf, names());
        if (name.size() >= sizeof pending.name) {
            errno = ENAMETOOLONG;
            break;
        }
        std::memcpy(pending.name, name.c_str(), name.size() + 1);
        pending.folder = folder;
        fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        name.clear();  // none of this run's: never to be removed by it
        return -1;
    }
    pending.active = 1;
    return fd;
}

void releasePendingFile() {
    pending.active = 0;
}

void holdFolderForWriting(int folder) {
    // Only an interrupted wait is retried; the shared lock waits while another run holds the
    // folder exclusively.
    while (flock(folder, LOCK_SH) != 0 && errno == EINTR) {
    }
}

}  // namespace platform
