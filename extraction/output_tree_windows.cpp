// The output tree on Windows, through the wide-character calls so that a
// name means the same characters whatever the ANSI code page. Windows has no
// openat, so each folder is held open instead, for as long as later files
// go beneath it, without delete sharing: while it is held it cannot be
// renamed away or removed, and nobody can put a junction in its place
// between the check that it is a plain folder and the files written into it.
#include "extraction/output_tree.h"
#include "platform/file_identity_windows.h"
#include "platform/pending_file_windows.h"
#include "platform/windows_text.h"

#include <windows.h>

#include <random>
#include <vector>

namespace {

constexpr DWORD kShareAllButDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kShareEverything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

UINT codePageOf(platform::NameForm form) {
    return form == platform::NameForm::utf8 ? CP_UTF8 : CP_ACP;
}

std::string joined(std::span<const std::string_view> components, std::size_t count) {
    std::string path;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) path += '\\';
        path += components[i];
    }
    return path;
}

// A folder held open (not followed, when it is a link) and what it is.
struct HeldFolder {
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD attributes = 0;
};

HeldFolder holdFolder(const std::wstring& path, DWORD linkFlag) {
    HeldFolder held;
    held.handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAllButDelete, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | linkFlag, nullptr);
    BY_HANDLE_FILE_INFORMATION information;
    if (held.handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(held.handle, &information))
        held.attributes = information.dwFileAttributes;
    return held;
}

bool isFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Makes `path` (a full path) and whichever of its parents are missing. A
// folder already there is left alone before anything is made: a drive's
// root cannot be made, not even as one that exists.
bool makeFolderWithParents(const std::wstring& path) {
    if (isFolder(path)) return true;
    if (CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return true;
    if (GetLastError() != ERROR_PATH_NOT_FOUND) return false;
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos || separator == 0) return false;
    const std::wstring parent = path.substr(0, separator);
    if (parent == path || !makeFolderWithParents(parent)) return false;
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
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

}  // namespace

struct OutputTree::State {
    UINT codePage = CP_ACP;
    // levels[0] is the destination; levels[i] the folder of components[i - 1].
    std::vector<HANDLE> levels;
    std::vector<std::wstring> paths;       // the full path of each level
    std::vector<std::string> components;   // as given, for comparing and for messages
    std::mt19937_64 temporaryNames{std::random_device{}() ^ GetCurrentProcessId()};

    const std::wstring& folder() const { return paths.back(); }

    std::string pathOf(std::string_view leaf) const {
        std::string path;
        for (const std::string& component : components) path += component + '\\';
        return path.append(leaf);
    }

    TreeResult failure(std::string where, DWORD error) const {
        return {TreeOutcome::failed, std::move(where), platform::describeError(error, codePage)};
    }

    void closeBelow(std::size_t depth) {
        while (levels.size() > depth + 1) {
            CloseHandle(levels.back());
            levels.pop_back();
            paths.pop_back();
            components.pop_back();
        }
    }
};

OutputTree::OutputTree() : state_(std::make_unique<State>()) {}

OutputTree::~OutputTree() {
    state_->closeBelow(0);
    if (!state_->levels.empty()) CloseHandle(state_->levels.front());
}

// The destination is a path of the command line, in the ANSI code page
// whatever form the entries' names take; it may be a link or a junction.
TreeResult OutputTree::open(const std::string& destination, platform::NameForm form) {
    State& state = *state_;
    state.codePage = codePageOf(form);
    state.closeBelow(0);
    if (!state.levels.empty()) CloseHandle(state.levels.front());
    state.levels.clear();
    const std::wstring full = platform::fullPath(platform::toWide(destination, CP_ACP));
    if (full.empty()) return state.failure(destination, ERROR_INVALID_NAME);
    if (!makeFolderWithParents(full)) return state.failure(destination, GetLastError());
    const HeldFolder held = holdFolder(full, 0);
    if (held.handle == INVALID_HANDLE_VALUE) return state.failure(destination, GetLastError());
    if (!(held.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(held.handle);
        return state.failure(destination, ERROR_DIRECTORY);
    }
    state.levels.assign(1, held.handle);
    state.paths.assign(1, full);
    state.components.clear();
    return {};
}

TreeResult OutputTree::reachFolder(std::span<const std::string_view> components) {
    State& state = *state_;
    std::size_t shared = 0;
    while (shared < components.size() && shared < state.components.size() &&
           state.components[shared] == components[shared])
        ++shared;
    state.closeBelow(shared);
    for (std::size_t depth = shared; depth < components.size(); ++depth) {
        const std::string where = joined(components, depth + 1);
        const std::wstring name = platform::toWide(components[depth], state.codePage);
        if (name.empty()) return state.failure(where, ERROR_NO_UNICODE_TRANSLATION);
        const std::wstring path = platform::childPath(state.folder(), name);
        if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return state.failure(where, GetLastError());
        // Held without following a link, so a link is seen as the link it is.
        const HeldFolder held = holdFolder(path, FILE_FLAG_OPEN_REPARSE_POINT);
        if (held.handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            const DWORD attributes = GetFileAttributesW(path.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                return {TreeOutcome::linkInTheWay, where, {}};
            if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
                return {TreeOutcome::notAFolder, where, {}};
            return state.failure(where, error);
        }
        const TreeOutcome outcome = held.attributes & FILE_ATTRIBUTE_REPARSE_POINT ? TreeOutcome::linkInTheWay
                                    : !(held.attributes & FILE_ATTRIBUTE_DIRECTORY) ? TreeOutcome::notAFolder
                                                                                    : TreeOutcome::done;
        if (outcome != TreeOutcome::done) {
            CloseHandle(held.handle);
            return {outcome, where, {}};
        }
        state.levels.push_back(held.handle);
        state.paths.push_back(path);
        state.components.emplace_back(components[depth]);
    }
    return {};
}

// A name Windows keeps for a device (CON, NUL, COM1) opens the device
// wherever it stands: only a file on a disk counts as a file.
FileSlot OutputTree::inspect(std::string_view leaf, const platform::FileIdentity& archive) {
    const std::wstring name = platform::toWide(leaf, state_->codePage);
    if (name.empty()) return FileSlot::empty;  // placeFile tells why it cannot be written
    const std::wstring path = platform::childPath(state_->folder(), name);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return FileSlot::link;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return FileSlot::notAFile;
    const HANDLE file = CreateFileW(path.c_str(), 0, kShareEverything, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return attributes == INVALID_FILE_ATTRIBUTES ? FileSlot::empty : FileSlot::regularFile;
    const bool onDisk = GetFileType(file) == FILE_TYPE_DISK;
    const bool isArchive = platform::isTheArchive(file, archive);
    CloseHandle(file);
    if (!onDisk) return FileSlot::notAFile;
    return isArchive ? FileSlot::theArchive : FileSlot::regularFile;
}

TreeResult OutputTree::placeFile(std::string_view leaf, const unsigned char* bytes, std::uint64_t length) {
    State& state = *state_;
    const std::wstring name = platform::toWide(leaf, state.codePage);
    if (name.empty()) return state.failure(state.pathOf(leaf), ERROR_NO_UNICODE_TRANSLATION);
    const std::wstring target = platform::childPath(state.folder(), name);
    std::wstring temporary;
    // CREATE_NEW: the temporary name is never one that someone else put there.
    const HANDLE file = platform::createPendingFile(state.folder(), state.temporaryNames, temporary);
    if (file == INVALID_HANDLE_VALUE) return state.failure(state.pathOf(leaf), GetLastError());
    const bool written = writeWhole(file, bytes, length);
    DWORD error = written ? ERROR_SUCCESS : GetLastError();
    bool placed = false;
    {
        const platform::SettlingPendingFile settling;
        if (!written) platform::markForDeletion(file);
        placed = CloseHandle(file) && written;
        if (written && !placed) error = GetLastError();
        // A rename replaces a link at the target, never what it leads to.
        if (placed && !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            placed = false;
            error = GetLastError();
        }
        if (!placed) DeleteFileW(temporary.c_str());
    }
    return placed ? TreeResult{} : state.failure(state.pathOf(leaf), error);
}
