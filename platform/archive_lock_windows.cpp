// On Windows the lock is a named mutex of the archive's full path, in one
// case, as Windows names files: Windows replaces no file that another
// process holds open, so a lock on the file itself would keep the run that
// holds it from renaming over it while another waits. Windows lets go of a
// mutex whose process ended, killed or not, and the next run takes it.
#include "platform/archive_lock.h"
#include "platform/windows_files.h"
#include "platform/windows_paths.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace platform {

namespace {

// The path's literal form ("\\?\C:\..."), which a path made full and a
// link's final path share, in one case, hashed (FNV-1a) into a name that
// fits a mutex's: the same file under any spelling of its path's case.
std::wstring mutexName(const WindowsPath& path, const wchar_t* scope) {
    std::wstring upper = path.text();
    if (!upper.empty()) {
        const int units = static_cast<int>(upper.size());
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, path.text().data(), units, upper.data(), units, nullptr,
                      nullptr, 0);
    }
    std::uint64_t hash = 0xcbf29ce484222325;
    for (const wchar_t unit : upper) {
        hash ^= static_cast<std::uint16_t>(unit);
        hash *= 0x100000001b3;
    }
    wchar_t name[64];
    std::swprintf(name, sizeof name / sizeof name[0], L"%ls\\kdat-writes-%016llx", scope,
                  static_cast<unsigned long long>(hash));
    return name;
}

// Seen by every session's runs where the user may make such names; by this
// session's otherwise.
HANDLE openMutex(const WindowsPath& path) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName(path, L"Global").c_str());
    if (mutex == nullptr) mutex = CreateMutexW(nullptr, FALSE, mutexName(path, L"Local").c_str());
    return mutex;
}

// The file's other names, looked at without keeping it open.
std::uint64_t linksOf(const WindowsPath& path) {
    const HANDLE file = openPath(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 OPEN_EXISTING, 0);
    if (file == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    return known ? information.nNumberOfLinks : 0;
}

}  // namespace

struct ArchiveLock::State {
    HANDLE mutex = nullptr;
    bool owned = false;

    void close() {
        if (owned) ReleaseMutex(mutex);
        owned = false;
        if (mutex != nullptr) CloseHandle(mutex);
        mutex = nullptr;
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
    status_ = fileStatus(path);
    const WindowsPath at = windowsPath(std::string_view(path));
    if (!status_.known || at.empty()) return LockOutcome::nothing;
    state.mutex = openMutex(at);
    // Without a mutex there is no lock to hold: the check before the rename is all there is.
    if (state.mutex == nullptr) return LockOutcome::nothing;
    const DWORD waited = WaitForSingleObject(state.mutex, wait ? INFINITE : 0);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        state.close();
        return LockOutcome::busy;
    }
    state.owned = true;
    status_ = fileStatus(path);
    links_ = linksOf(at);
    return LockOutcome::held;
}

}  // namespace platform
