// One writer of an archive at a time. A run that writes an archive anew
// (create -f, update) locks the file it will replace for its whole run: an
// advisory lock (flock) on POSIX hosts, a named mutex of the archive's path
// on Windows, so that readers, which take no lock, read on. On POSIX, since
// a writer replaces the file by a rename, a run that waited may find its
// path naming the new file: it then locks that one instead.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_status.h"

namespace platform {

enum class LockOutcome {
    held,      // the file is this run's to replace
    busy,      // another run holds it, and waiting was not asked for
    nothing,   // no regular file there (or none this run can open): nothing to hold
};

class ArchiveLock {
public:
    ArchiveLock();
    // Lets go of the lock: after the rename over the file, so that a run
    // waiting for it finds the new file.
    ~ArchiveLock();
    ArchiveLock(const ArchiveLock&) = delete;
    ArchiveLock& operator=(const ArchiveLock&) = delete;

    // Locks the file at `path`, waiting for the run that holds it when
    // `wait` is true. The path's status is taken then, whatever the outcome.
    LockOutcome take(const std::string& path, bool wait);

    // True when `path` still has the status it had when taken: the same
    // file, untouched, or still nothing. Another program that wrote it
    // meanwhile would see its work lost by a rename over it.
    bool unchanged() const { return fileStatus(path_) == status_; }

    // The names of the file held other than `path` (hard links), which
    // keep the old file when `path` is replaced.
    std::uint64_t otherNames() const { return links_ > 1 ? links_ - 1 : 0; }

private:
    struct State;  // what the host holds
    std::unique_ptr<State> state_;
    std::string path_;
    FileStatus status_;
    std::uint64_t links_ = 0;  // the file's names, when held
};

}  // namespace platform
