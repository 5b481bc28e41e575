// The lock is a byte range far past the end of any archive (the format ends
// at 4 GiB): Windows' locks keep others from reading and writing the bytes
// they cover, and there are none there to read.
#include "platform/archive_lock.h"
#include "platform/file_identity_windows.h"
#include "platform/windows_files.h"

#include <windows.h>

namespace platform {

namespace {

constexpr DWORD kLockedOffsetHigh = 0x40000000;  // byte 2^62

// How often a path replaced while its lock was awaited is tried again.
constexpr int kMostTries = 1000;

bool sameFile(const FileIdentity& one, const FileIdentity& other) {
    return one.known && other.known && one.volume == other.volume && one.index == other.index;
}

}  // namespace

struct ArchiveLock::State {
    std::string path;
    HANDLE file = INVALID_HANDLE_VALUE;
    FileStatus status;
    std::uint64_t links = 0;

    void close() {
        if (file == INVALID_HANDLE_VALUE) return;
        OVERLAPPED at{};
        at.OffsetHigh = kLockedOffsetHigh;
        UnlockFileEx(file, 0, 1, 0, &at);
        CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
    }
    // Locks `opened`; false when another run holds it and `wait` is false.
    // A file system that cannot lock holds no lock: the check before the
    // rename is all there is.
    static bool lock(HANDLE opened, bool wait) {
        OVERLAPPED at{};
        at.OffsetHigh = kLockedOffsetHigh;
        const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
        if (LockFileEx(opened, flags, 0, 1, 0, &at)) return true;
        const DWORD error = GetLastError();
        return error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING;
    }
};

ArchiveLock::ArchiveLock() : state_(std::make_unique<State>()) {}

ArchiveLock::~ArchiveLock() {
    state_->close();
}

LockOutcome ArchiveLock::take(const std::string& path, bool wait) {
    State& state = *state_;
    state.close();
    state.path = path;
    const WindowsPath at = windowsPath(std::string_view(path));
    for (int tries = 0; tries < kMostTries; ++tries) {
        state.status = fileStatus(path);
        const HANDLE opened = openPath(at, GENERIC_READ, kShareEverything, OPEN_EXISTING, 0);
        BY_HANDLE_FILE_INFORMATION held;
        if (opened == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(opened, &held) ||
            (held.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || GetFileType(opened) != FILE_TYPE_DISK) {
            if (opened != INVALID_HANDLE_VALUE) CloseHandle(opened);
            return LockOutcome::nothing;
        }
        if (!State::lock(opened, wait)) {
            CloseHandle(opened);
            return LockOutcome::busy;
        }
        // The run it waited for may have renamed a new file over the one locked.
        const HANDLE named = openPath(at, FILE_READ_ATTRIBUTES, kShareEverything, OPEN_EXISTING, 0);
        const bool same = named != INVALID_HANDLE_VALUE && sameFile(identityOf(named), identityOf(opened));
        if (named != INVALID_HANDLE_VALUE) CloseHandle(named);
        if (same) {
            state.file = opened;
            state.status = fileStatus(path);
            state.links = held.nNumberOfLinks;
            return LockOutcome::held;
        }
        CloseHandle(opened);
    }
    return LockOutcome::busy;
}

bool ArchiveLock::unchanged() const {
    return fileStatus(state_->path) == state_->status;
}

std::uint64_t ArchiveLock::otherNames() const {
    return state_->links > 1 ? state_->links - 1 : 0;
}

void ArchiveLock::releaseBeforeReplacing() {
    state_->close();
}

}  // namespace platform
