// Output files on a POSIX host: archive names separate folders with
// backslashes, which become '/' here.
#include "platform/output_files.h"
#include "platform/output_files_posix.h"
#include "platform/file_identity_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace platform {

namespace {

// Opens for writing without emptying, so the file can be looked at first.
// Non-blocking for the open: a FIFO without a reader fails at once rather
// than waiting for ever.
int openForWriting(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
}

// Writes to a pipe or a device then block as usual. A regular file ignores
// the flag, so it is spared the two calls.
void blockOnWrites(int fd, const struct stat& status) {
    if (!S_ISREG(status.st_mode)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
}

}  // namespace

void letOversizedWritesFail() {
    static const bool ignored = signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
    (void)ignored;
}

std::FILE* openOutputFile(std::string_view name, const FileIdentity& archive) {
    std::string path(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    letOversizedWritesFail();
    const int fd = openForWriting(path);
    if (fd < 0) return nullptr;
    struct stat status;
    // An entry named like the archive (or a link to it) must not empty it.
    // Only a regular file is emptied; a device such as /dev/null cannot be.
    // A file that is empty already, as every new one is, is left alone: on
    // ext4, emptying a file marks it for writing back to disk at its close,
    // which made extraction of many small files several times slower.
    const bool usable = fstat(fd, &status) == 0 && !isTheArchive(status, archive) &&
                        (!S_ISREG(status.st_mode) || status.st_size == 0 || ftruncate(fd, 0) == 0);
    if (usable) blockOnWrites(fd, status);
    std::FILE* file = usable ? fdopen(fd, "wb") : nullptr;
    if (!file) close(fd);
    return file;
}

}  // namespace platform
