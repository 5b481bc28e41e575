#include "platform/pending_file_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace platform {

namespace {

struct PendingFile {
    volatile std::sig_atomic_t active = 0;
    int folder = -1;
    char name[32] = {};
};
PendingFile pending;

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

int createPendingFile(int folder, std::mt19937_64& names) {
    removePendingOnInterrupt();
    pending.active = 0;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        std::snprintf(pending.name, sizeof pending.name, ".kdat-%016llx.part", static_cast<unsigned long long>(names()));
        pending.folder = folder;
        fd = openat(folder, pending.name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd >= 0) pending.active = 1;
    return fd;
}

std::string pendingName() {
    return pending.name;
}

void releasePendingFile() {
    pending.active = 0;
}

}  // namespace platform
