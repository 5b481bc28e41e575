// The output tree's host half on Windows, through the wide-character calls so
// that a name means the same characters whatever the ANSI code page. Windows
// has no openat, so each folder is held open instead, for as long as later
// files go beneath it, without delete sharing: while it is held it cannot be
// renamed away or removed, and nobody can put a junction in its place
// between the check that it is a plain folder and the files written into it.
// Every path goes to Windows through the one conversion to the "\\?\" form,
// so a tree may reach past MAX_PATH; its names are read as Windows reads a
// typed path, so a device's name still leads to the device, never written.
#include "extraction/output_tree_host.h"
#include "platform/file_identity_windows.h"
#include "platform/leftover_files_windows.h"
#include "platform/pending_file_windows.h"
#include "platform/windows_files.h"
#include "platform/windows_text.h"

#include <windows.h>

namespace tree_host {

struct Folder {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::wstring path;  // plain and full, that its names are joined to
};

void LetGo::operator()(Folder* folder) const {
    CloseHandle(folder->handle);
    delete folder;
}

}  // namespace tree_host

namespace {

using tree_host::Entered;
using tree_host::Step;


Step hostFailure(DWORD error, platform::NameForm form) {
    return {TreeOutcome::failed, platform::describeError(error, platform::codePageOf(form)), platform::lastingRefusal(error)};
}

Entered refused(TreeOutcome outcome) {
    return {{outcome, {}}, nullptr};
}

// A folder held open (not followed, when it is a link) and what it is.
struct Opened {
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD attributes = 0;
};

Opened openFolder(const platform::WindowsPath& path, DWORD linkFlag) {
    Opened opened;
    opened.handle = platform::openPath(path, FILE_READ_ATTRIBUTES, platform::kShareAllButDelete, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | linkFlag);
    BY_HANDLE_FILE_INFORMATION information;
    if (opened.handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(opened.handle, &information))
        opened.attributes = information.dwFileAttributes;
    return opened;
}

Entered holding(HANDLE handle, std::wstring path) {
    return {{}, tree_host::HeldFolder(new tree_host::Folder{handle, std::move(path)})};
}

bool isFolder(const platform::WindowsPath& path) {
    const DWORD attributes = platform::attributesAt(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Makes `path` (a full path) and whichever of its parents are missing. A
// folder already there is left alone before anything is made: a drive's
// root cannot be made, not even as one that exists.
bool makeFolderWithParents(const std::wstring& path) {
    const platform::WindowsPath at = platform::windowsPath(path);
    if (isFolder(at)) return true;
    if (platform::makeFolderAt(at) || GetLastError() == ERROR_ALREADY_EXISTS) return true;
    if (GetLastError() != ERROR_PATH_NOT_FOUND) return false;
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos || separator == 0) return false;
    const std::wstring parent = path.substr(0, separator);
    if (parent == path || !makeFolderWithParents(parent)) return false;
    return platform::makeFolderAt(at) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool writeWhole(HANDLE file, const unsigned char* bytes, std::uint64_t length) {
    while (length > 0) {
        const DWORD chunk = length < (std::uint64_t{1} << 30) ? static_cast<DWORD>(length) : DWORD{1} << 30;
        DWORD written = 0;
        if (!WriteFile(file, bytes, chunk, &written, nullptr)) return false;
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);  // no progress, and no error of its own to tell
            return false;
        }
        bytes += written;
        length -= written;
    }
    return true;
}

// Writes to the temporary file, keeping the host's first refusal.
class HandleWriter final : public FileWriter {
public:
    explicit HandleWriter(HANDLE file) : file_(file) {}

    bool write(const unsigned char* bytes, std::uint64_t length) override {
        if (error_ != ERROR_SUCCESS) return false;
        if (writeWhole(file_, bytes, length)) return true;
        error_ = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_WRITE_FAULT;
        return false;
    }

    DWORD error() const { return error_; }

private:
    HANDLE file_;
    DWORD error_ = ERROR_SUCCESS;
};

}  // namespace

namespace tree_host {

std::uint64_t temporaryNameSeed() {
    return std::random_device{}() ^ GetCurrentProcessId();
}

// The destination is a path of the command line, spelled as the program
// spells paths whatever form the entries' names take; it may be a link or a
// junction.
Entered holdDestination(const std::string& destination, platform::NameForm form) {
    const platform::WindowsPath at = platform::windowsPath(std::string_view(destination));
    if (at.empty()) return {hostFailure(ERROR_INVALID_NAME, form), nullptr};
    const std::wstring& full = at.full();
    if (!makeFolderWithParents(full)) return {hostFailure(GetLastError(), form), nullptr};
    const Opened opened = openFolder(at, 0);
    if (opened.handle == INVALID_HANDLE_VALUE) return {hostFailure(GetLastError(), form), nullptr};
    if (!(opened.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(opened.handle);
        return {hostFailure(ERROR_DIRECTORY, form), nullptr};
    }
    return holding(opened.handle, full);
}

Entered enterFolder(const Folder& parent, std::string_view name, platform::NameForm form) {
    const std::wstring wide = platform::toWide(name, platform::codePageOf(form));
    if (wide.empty()) return {hostFailure(ERROR_NO_UNICODE_TRANSLATION, form), nullptr};
    const platform::WindowsPath path = platform::plainChild(parent.path, wide);
    const bool made = platform::makeFolderAt(path);
    if (!made && GetLastError() != ERROR_ALREADY_EXISTS) return {hostFailure(GetLastError(), form), nullptr};
    // Held without following a link, so a link is seen as the link it is.
    const Opened opened = openFolder(path, FILE_FLAG_OPEN_REPARSE_POINT);
    if (opened.handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const DWORD attributes = platform::attributesAt(path);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return refused(TreeOutcome::linkInTheWay);
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return refused(TreeOutcome::notAFolder);
        return {hostFailure(error, form), nullptr};
    }
    const TreeOutcome outcome = opened.attributes & FILE_ATTRIBUTE_REPARSE_POINT ? TreeOutcome::linkInTheWay
                                : !(opened.attributes & FILE_ATTRIBUTE_DIRECTORY) ? TreeOutcome::notAFolder
                                                                                  : TreeOutcome::done;
    if (outcome != TreeOutcome::done) {
        CloseHandle(opened.handle);
        return refused(outcome);
    }
    Entered entered = holding(opened.handle, path.full());
    entered.existed = !made;
    return entered;
}

// A live run's temporary file is shared with no one: the folder needs no hold.
platform::RemovedFiles holdForWriting(const Folder& folder, bool ridOfLeftovers) {
    return ridOfLeftovers ? platform::removeLeftovers(platform::windowsPath(folder.path)) : platform::RemovedFiles{};
}

// A name Windows keeps for a device (CON, NUL, COM1) opens the device
// wherever it stands: only a file on a disk counts as a file.
FileSlot inspect(const Folder& folder, std::string_view leaf, const platform::FileIdentity& archive,
                 platform::NameForm form) {
    const std::wstring name = platform::toWide(leaf, platform::codePageOf(form));
    if (name.empty()) return FileSlot::empty;  // placeFile tells why it cannot be written
    const platform::WindowsPath path = platform::plainChild(folder.path, name);
    const DWORD attributes = platform::attributesAt(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return FileSlot::link;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return FileSlot::notAFile;
    const HANDLE file = platform::openPath(path, 0, platform::kShareEverything, OPEN_EXISTING,
                                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
    if (file == INVALID_HANDLE_VALUE) return attributes == INVALID_FILE_ATTRIBUTES ? FileSlot::empty : FileSlot::regularFile;
    const bool onDisk = GetFileType(file) == FILE_TYPE_DISK;
    const bool isArchive = platform::isTheArchive(file, archive);
    CloseHandle(file);
    if (!onDisk) return FileSlot::notAFile;
    return isArchive ? FileSlot::theArchive : FileSlot::regularFile;
}

Step placeFile(const Folder& folder, std::string_view leaf, const FileContent& content,
               std::mt19937_64& temporaryNames, platform::NameForm form) {
    const std::wstring name = platform::toWide(leaf, platform::codePageOf(form));
    if (name.empty()) return hostFailure(ERROR_NO_UNICODE_TRANSLATION, form);
    const platform::WindowsPath target = platform::plainChild(folder.path, name);
    platform::WindowsPath temporary;
    // CREATE_NEW: the temporary name is never one that someone else put there.
    const HANDLE file = platform::createPendingFile(platform::windowsPath(folder.path), name, temporaryNames, temporary);
    if (file == INVALID_HANDLE_VALUE) return hostFailure(GetLastError(), form);
    HandleWriter writer(file);
    const bool complete = content(writer);
    DWORD error = writer.error();
    const bool written = complete && error == ERROR_SUCCESS;
    bool placed = false;
    {
        const platform::SettlingPendingFile settling;
        if (!written) platform::markForDeletion(file);
        placed = CloseHandle(file) && written;
        if (written && !placed) error = GetLastError();
        // A rename replaces a link at the target, never what it leads to.
        if (placed && !platform::movePath(temporary, target, MOVEFILE_REPLACE_EXISTING)) {
            placed = false;
            error = GetLastError();
        }
        if (!placed) platform::deleteFileAt(temporary);
    }
    if (placed) return {};
    if (error == ERROR_SUCCESS) return {TreeOutcome::abandoned, {}};
    return hostFailure(error, form);
}

}  // namespace tree_host
