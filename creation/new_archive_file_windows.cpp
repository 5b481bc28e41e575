// A new archive on Windows. The folder that holds it is held open, without
// delete sharing, from the making of the temporary file to the rename, so
// it cannot be renamed away or replaced meanwhile: the two names stay in one
// folder. Paths go to Windows in their literal "\\?\" form, made by the one
// conversion, so a path may pass MAX_PATH, and the temporary file and the
// archive are the names they are.
#include "creation/new_archive_file.h"
#include "platform/file_identity_windows.h"
#include "platform/pending_file_windows.h"
#include "platform/windows_files.h"
#include "platform/windows_text.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace {


// What GetFileAttributesW says when nothing at all stands at a path; any
// other refusal (a dangling link, under wine; a file Windows keeps to
// itself) means something does.
bool nothingThere(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
           error == ERROR_BAD_PATHNAME || error == ERROR_INVALID_DRIVE || error == ERROR_NOT_READY ||
           error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME || error == ERROR_DIRECTORY;
}

}  // namespace

struct NewArchiveFile::State {
    HANDLE folder = INVALID_HANDLE_VALUE;
    HANDLE file = INVALID_HANDLE_VALUE;
    platform::FileIdentity folderIdentity;
    platform::WindowsPath finalPath;
    platform::WindowsPath temporaryPath;  // empty once the file is renamed or removed
    std::string finalLeaf;
    std::string temporaryLeaf;
    DWORD error = ERROR_SUCCESS;
    std::mt19937_64 names{std::random_device{}() ^ GetCurrentProcessId()};

    bool fail(DWORD code) {
        error = code;
        return false;
    }
    CommitOutcome failedWith(DWORD code) {
        error = code;
        return CommitOutcome::failed;
    }
};

// The path is one of the command line's, in the program's spelling.
bool somethingAt(const std::string& path) {
    const platform::WindowsPath at = platform::windowsPath(std::string_view(path));
    if (at.empty()) return false;
    return platform::attributesAt(at) != INVALID_FILE_ATTRIBUTES || !nothingThere(GetLastError());
}

NewArchiveFile::NewArchiveFile() : state_(std::make_unique<State>()) {}

NewArchiveFile::~NewArchiveFile() {
    discard();
    if (state_->folder != INVALID_HANDLE_VALUE) CloseHandle(state_->folder);
}

// The archive's name is taken from the full path, as Windows would make it
// from the path given ("x.dat." is "x.dat"), so that the name left out of
// the tree is the name the archive gets. A name Windows keeps for a device
// (NUL, CON) names no file that can be renamed into place.
bool NewArchiveFile::create(const std::string& path, std::string& reason) {
    State& state = *state_;
    const platform::WindowsPath given = platform::windowsPath(std::string_view(path));
    const std::wstring& full = given.text();
    const std::size_t separator = full.find_last_of(L'\\');
    if (given.empty() || given.namesDevice() || separator == std::wstring::npos) {
        reason = platform::describePathError(given.empty() && !path.empty() ? ERROR_NO_UNICODE_TRANSLATION : ERROR_INVALID_NAME);
        return false;
    }
    if (separator + 1 == full.size()) {  // "out\", or a root
        reason = std::strerror(EISDIR);
        return false;
    }
    const platform::WindowsPath folder = platform::windowsPath(full.substr(0, separator + 1));
    const std::wstring leaf = full.substr(separator + 1);
    state.folder = platform::openPath(folder, FILE_READ_ATTRIBUTES, platform::kShareAllButDelete, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS);
    BY_HANDLE_FILE_INFORMATION information;
    if (state.folder == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(state.folder, &information)) {
        reason = platform::describePathError(GetLastError());
        return false;
    }
    if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        reason = platform::describePathError(ERROR_DIRECTORY);
        return false;
    }
    state.folderIdentity = platform::identityOf(state.folder);
    // A folder there (or a link to one) could never be replaced: better said
    // now than after packing, in the C runtime's words, which are those of
    // other hosts too.
    const platform::WindowsPath target = platform::literalChild(folder, leaf);
    const DWORD there = platform::attributesAt(target);
    if (there != INVALID_FILE_ATTRIBUTES && (there & FILE_ATTRIBUTE_DIRECTORY)) {
        reason = std::strerror(EISDIR);
        return false;
    }
    state.file = platform::createPendingFile(folder, leaf, state.names, state.temporaryPath);
    if (state.file == INVALID_HANDLE_VALUE) {
        reason = platform::describePathError(GetLastError());
        state.temporaryPath = {};
        return false;
    }
    state.finalPath = target;
    state.finalLeaf = platform::hostText(leaf);
    state.temporaryLeaf = platform::hostText(std::wstring_view(state.temporaryPath.text()).substr(folder.text().size()));
    return true;
}

platform::FileIdentity NewArchiveFile::folder() const { return state_->folderIdentity; }
std::string NewArchiveFile::finalLeaf() const { return state_->finalLeaf; }
std::string NewArchiveFile::temporaryLeaf() const { return state_->temporaryLeaf; }
std::string NewArchiveFile::failure() const { return platform::describePathError(state_->error); }

// Each write says where it goes: the file's own position is never relied on.
// Windows writes dirty pages on its own schedule; commit's flush waits for them.
void NewArchiveFile::writeBackAsWritten() {}

bool NewArchiveFile::writeAt(std::uint64_t offset, const unsigned char* bytes, std::size_t length) {
    State& state = *state_;
    if (state.file == INVALID_HANDLE_VALUE) return state.fail(ERROR_INVALID_HANDLE);
    while (length > 0) {
        const DWORD chunk = length < (std::size_t{1} << 30) ? static_cast<DWORD>(length) : DWORD{1} << 30;
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD written = 0;
        if (!WriteFile(state.file, bytes, chunk, &written, &at)) return state.fail(GetLastError());
        if (written == 0) return state.fail(ERROR_DISK_FULL);  // no progress, and no error of its own to tell
        bytes += written;
        length -= written;
        offset += written;
    }
    return true;
}

// Windows copies no range of one file into another, but on ReFS with block
// cloning: the caller reads and writes the bytes itself.
bool NewArchiveFile::copyAt(std::uint64_t, const platform::PositionedFile&, std::uint64_t, std::uint64_t) {
    return false;
}

// MoveFileExW without MOVEFILE_REPLACE_EXISTING refuses a name that is
// taken in the same step as it renames, so nothing that appears at the
// final path meanwhile is ever replaced. A rename with it replaces a link
// at the final path, never what the link leads to.
CommitOutcome NewArchiveFile::commit(std::uint64_t length, bool replace) {
    State& state = *state_;
    if (state.file == INVALID_HANDLE_VALUE) return state.failedWith(ERROR_INVALID_HANDLE);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(length);
    if (!SetFilePointerEx(state.file, end, nullptr, FILE_BEGIN) || !SetEndOfFile(state.file) ||
        !FlushFileBuffers(state.file))
        return state.failedWith(GetLastError());
    const platform::SettlingPendingFile settling;
    const bool closed = CloseHandle(state.file) != 0;
    state.file = INVALID_HANDLE_VALUE;
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (closed && platform::movePath(state.temporaryPath, state.finalPath, flags)) {
        state.temporaryPath = {};
        return CommitOutcome::done;
    }
    const DWORD error = GetLastError();
    platform::deleteFileAt(state.temporaryPath);
    state.temporaryPath = {};
    if (closed && !replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
        return CommitOutcome::exists;
    return state.failedWith(error);
}

void NewArchiveFile::discard() {
    State& state = *state_;
    if (state.temporaryPath.empty() && state.file == INVALID_HANDLE_VALUE) return;
    const platform::SettlingPendingFile settling;
    bool removed = false;
    if (state.file != INVALID_HANDLE_VALUE) {
        removed = platform::markForDeletion(state.file);
        CloseHandle(state.file);
        state.file = INVALID_HANDLE_VALUE;
    }
    if (!removed && !state.temporaryPath.empty()) platform::deleteFileAt(state.temporaryPath);
    state.temporaryPath = {};
}
