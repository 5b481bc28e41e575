// The console calls its handlers on a thread of their own, so a lock keeps
// the handler from marking a file while its writer makes, closes or renames
// it; once the handler has it, it holds it while the process ends.
#include "platform/pending_file_windows.h"
#include "platform/temporary_names.h"
#include "platform/windows_files.h"
#include "platform/windows_text.h"

#include <string>

namespace platform {

namespace {

SRWLOCK pendingLock = SRWLOCK_INIT;
HANDLE pendingFile = INVALID_HANDLE_VALUE;

BOOL WINAPI removePendingAndStop(DWORD) {
    AcquireSRWLockExclusive(&pendingLock);
    if (pendingFile != INVALID_HANDLE_VALUE) markForDeletion(pendingFile);
    return FALSE;  // on to the next handler, in the end the one that ends the process
}

void removePendingOnInterrupt() {
    static const bool installed = SetConsoleCtrlHandler(removePendingAndStop, TRUE) != 0;
    (void)installed;
}

}  // namespace

bool markForDeletion(HANDLE file) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Made while the lock is held, so no interrupt comes between the file's
// making and its being known as pending.
HANDLE createPendingFile(const WindowsPath& folder, std::wstring_view finalLeaf, std::mt19937_64& names,
                         WindowsPath& path) {
    removePendingOnInterrupt();
    const std::string leaf = hostText(finalLeaf);
    AcquireSRWLockExclusive(&pendingLock);
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 16; ++attempt) {
        path = literalChild(folder, hostWide(temporaryName(leaf, names())));
        file = openPath(path, GENERIC_WRITE | DELETE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    const DWORD error = GetLastError();
    pendingFile = file;
    ReleaseSRWLockExclusive(&pendingLock);
    SetLastError(error);
    return file;
}

SettlingPendingFile::SettlingPendingFile() {
    AcquireSRWLockExclusive(&pendingLock);
}

SettlingPendingFile::~SettlingPendingFile() {
    pendingFile = INVALID_HANDLE_VALUE;
    ReleaseSRWLockExclusive(&pendingLock);
}

}  // namespace platform
