// The tree to pack on Windows, through the wide calls, so that a name is the
// same characters whatever the ANSI code page. Windows has no openat: each
// folder is held open (not followed, when it has become a link) without
// delete sharing for as long as the walk is beneath it, so it cannot be
// renamed away or have a junction put in its place while its names are
// read. Paths go to Windows in their literal "\\?\" form, made by the one
// conversion, so that a tree deeper than MAX_PATH is read whole, and a file
// named "con" or "nul.txt", or one whose name ends in a dot, is read as the
// file it is, never as a device or as another file.
#include "creation/source_tree.h"
#include "platform/file_identity_windows.h"
#include "platform/temporary_names.h"
#include "platform/windows_files.h"
#include "platform/windows_text.h"

#include <windows.h>

#include <climits>
#include <functional>
#include <optional>

namespace {


// Messages are spelled as the paths given are.
std::string described(DWORD error) {
    return platform::describePathError(error);
}

// Only a reparse point that stands for another name (a symbolic link, a
// junction) is a link. Others are the file or folder itself, with their
// data kept by a file system filter: a OneDrive file, a deduplicated one.
// A tag of 0 is one Windows did not tell (wine does not), and is taken
// for a link, which is never followed.
bool isLink(DWORD attributes, DWORD tag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && (tag == 0 || IsReparseTagNameSurrogate(tag));
}

bool isSocket(DWORD attributes, DWORD tag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && tag == static_cast<DWORD>(IO_REPARSE_TAG_AF_UNIX);
}

// What an open handle is now, for a folder looked at again as it is
// entered, and for a file as it is opened.
struct Looked {
    bool known = false;
    bool onDisk = false;
    DWORD attributes = 0;
    DWORD tag = 0;
};

Looked lookAt(HANDLE handle) {
    Looked looked;
    FILE_ATTRIBUTE_TAG_INFO information{};
    looked.known = GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &information, sizeof information) != 0;
    looked.onDisk = GetFileType(handle) == FILE_TYPE_DISK;
    looked.attributes = information.FileAttributes;
    looked.tag = information.ReparseTag;
    return looked;
}

struct Walk {
    platform::NameForm form;
    bool tellsDefault;                  // of CP_ACP, for names in the native form
    platform::FileIdentity leftOutFolder;
    std::vector<std::wstring> leftOutLeaves;
    std::size_t deepestPath;
    std::vector<SourceItem>& items;
    const std::function<bool(const std::vector<std::string>&)>& leftOutByName;

    bool excluded(const std::vector<std::string>& components) const {
        return leftOutByName && !components.empty() && leftOutByName(components);
    }
};

// Where an item is, in each of the three forms an item carries it.
struct Place {
    std::vector<std::string> components;
    bool spelled = true;
    std::string shown;                // as the program spells paths, for messages
    platform::WindowsPath literal;    // what Windows opens
};

// `name` in the form asked for: false when that form has no exact spelling
// for it (a character the ANSI code page lacks, or a lone surrogate, which
// UTF-8 cannot hold).
bool spell(const Walk& walk, std::wstring_view name, std::string& bytes) {
    if (walk.form == platform::NameForm::native) return platform::spelledIn(CP_ACP, walk.tellsDefault, name, bytes);
    bytes = platform::fromWide(name, CP_UTF8);
    return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()), nullptr,
                               0, nullptr, nullptr) > 0;
}

Place placeBelow(const Walk& walk, const Place& folder, bool separated, const std::wstring& name) {
    Place place;
    place.components = folder.components;
    std::string bytes;
    place.spelled = spell(walk, name, bytes) && folder.spelled;
    place.components.push_back(std::move(bytes));
    place.shown = folder.shown + (separated ? "\\" : "") + platform::spelledForMessages(name);
    place.literal = platform::literalChild(folder.literal, name);
    return place;
}

void report(Walk& walk, SourceKind kind, const Place& place, std::uint64_t size = 0, DWORD error = ERROR_SUCCESS) {
    SourceItem item;
    item.kind = kind;
    item.components = place.components;
    item.spelled = place.spelled;
    item.shownPath = place.shown;
    item.hostPath = platform::hostText(place.literal.text());
    item.size = size;
    if (error != ERROR_SUCCESS) item.reason = described(error);
    walk.items.push_back(std::move(item));
}

// True when `name`, in the folder that holds the archive, is one of the
// names left out there. Windows' names are the same whatever their case.
bool isLeftOutName(const Walk& walk, std::wstring_view name) {
    if (name.size() > INT_MAX) return false;
    for (const std::wstring& leaf : walk.leftOutLeaves)
        if (leaf.size() <= INT_MAX && CompareStringOrdinal(name.data(), static_cast<int>(name.size()), leaf.data(),
                                                           static_cast<int>(leaf.size()), TRUE) == CSTR_EQUAL)
            return true;
    return false;
}

std::size_t joinedLength(const std::vector<std::string>& components) {
    std::size_t length = 0;
    for (const std::string& component : components) length += component.size() + 1;
    return length;
}

struct Found {
    std::wstring name;
    DWORD attributes;
    DWORD tag;
    std::uint64_t size;
};

// The names in the folder, with what the listing says of each. False, with
// the last error set, when the listing failed; what it found by then is kept.
bool namesIn(const platform::WindowsPath& folder, std::vector<Found>& found) {
    WIN32_FIND_DATAW data;
    const HANDLE search = platform::findFirstName(platform::literalChild(folder, L"*"), data);
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;  // a root with nothing in it
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        const DWORD tag = data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT ? data.dwReserved0 : 0;
        found.push_back({name, data.dwFileAttributes, tag, std::uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow});
    } while (FindNextFileW(search, &data));
    const DWORD error = GetLastError();
    FindClose(search);
    SetLastError(error);
    return error == ERROR_NO_MORE_FILES;
}

// Takes over `handle`, the folder at `place`, held open, and reports
// everything beneath it.
void walkFolder(Walk& walk, HANDLE handle, const Place& place, bool separated) {
    std::vector<Found> found;
    if (!namesIn(place.literal, found)) {
        const DWORD error = GetLastError();
        report(walk, SourceKind::unreadable, place, 0, error);
        if (found.empty()) {
            CloseHandle(handle);
            return;
        }
    }
    const bool holdsTheArchive = platform::isTheArchive(handle, walk.leftOutFolder);
    bool holdsAnything = false;
    for (const Found& entry : found) {
        if (holdsTheArchive && isLeftOutName(walk, entry.name)) continue;
        holdsAnything = true;  // something left out on the user's word still makes the folder no empty one
        const Place below = placeBelow(walk, place, separated, entry.name);
        if (walk.excluded(below.components)) continue;
        if (isSocket(entry.attributes, entry.tag)) {
            report(walk, SourceKind::special, below);
        } else if (isLink(entry.attributes, entry.tag)) {
            report(walk, SourceKind::link, below);
        } else if (!(entry.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            const bool temporary = platform::isTemporaryName(platform::hostText(entry.name));
            report(walk, temporary ? SourceKind::temporary : SourceKind::file, below, entry.size);
        } else if (joinedLength(below.components) > walk.deepestPath) {
            report(walk, SourceKind::tooDeep, below);
        } else {
            // Not followed: a junction put in the folder's place since the
            // listing is held as the link it is.
            const HANDLE child =
                platform::openPath(below.literal, FILE_READ_ATTRIBUTES, platform::kShareAllButDelete, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
            if (child == INVALID_HANDLE_VALUE) {
                report(walk, SourceKind::unreadable, below, 0, GetLastError());
                continue;
            }
            const Looked now = lookAt(child);
            if (now.known && isLink(now.attributes, now.tag)) {
                report(walk, SourceKind::link, below);
                CloseHandle(child);
            } else if (!now.known || !(now.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                report(walk, SourceKind::unreadable, below, 0, now.known ? ERROR_DIRECTORY : GetLastError());
                CloseHandle(child);
            } else {
                walkFolder(walk, child, below, true);
            }
        }
    }
    if (!holdsAnything) report(walk, SourceKind::emptyFolder, place);
    CloseHandle(handle);
}

// The last name of a full path, "" for a root.
std::wstring leafOf(const std::wstring& full) {
    const std::size_t separator = full.find_last_of(L'\\');
    return separator == std::wstring::npos ? full : full.substr(separator + 1);
}

// A file named by the path given is left out when it is the archive itself,
// or its temporary file: the folder of the path, and the name at its end.
bool isLeftOutFile(const Walk& walk, const platform::WindowsPath& given) {
    const std::wstring& full = given.text();
    const std::size_t separator = full.find_last_of(L'\\');
    if (separator == std::wstring::npos) return false;
    const HANDLE folder = platform::openPath(platform::windowsPath(full.substr(0, separator + 1)), FILE_READ_ATTRIBUTES,
                                             platform::kShareEverything, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (folder == INVALID_HANDLE_VALUE) return false;
    const bool leftOut = platform::isTheArchive(folder, walk.leftOutFolder) && isLeftOutName(walk, leafOf(full));
    CloseHandle(folder);
    return leftOut;
}

// Where the file a path given leads to really is. Read later through the
// path given, a link at its end would be taken for one put in the file's
// place since, and refused.
platform::WindowsPath resolvedPath(HANDLE file, const platform::WindowsPath& literal) {
    const DWORD attributes = platform::attributesAt(literal);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return literal;
    const DWORD needed = GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (needed == 0) return literal;
    std::wstring resolved(needed, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(file, resolved.data(), needed, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= needed) return literal;
    resolved.resize(length);
    return platform::windowsPath(resolved);
}

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// A name Windows would read as "." or "..", trailing dots and spaces cut.
bool onlyDotsAndSpaces(const std::string& name) {
    return name.find_first_not_of(". ") == std::string::npos;
}

// The names of a path given under -C, "." and empty ones dropped; nothing
// when it is absolute, names a drive or climbs with "..".
std::optional<std::vector<std::string>> keptComponents(const std::string& path) {
    if ((!path.empty() && isSeparator(path[0])) || (path.size() >= 2 && path[1] == ':')) return std::nullopt;
    std::vector<std::string> kept;
    std::string name;
    for (std::size_t at = 0; at <= path.size(); ++at) {
        if (at < path.size() && !isSeparator(path[at])) {
            name += path[at];
            continue;
        }
        if (name != "." && !name.empty() && onlyDotsAndSpaces(name)) return std::nullopt;
        if (!name.empty() && name != ".") kept.push_back(name);
        name.clear();
    }
    return kept;
}

std::string joinedPath(const std::string& folder, const std::vector<std::string>& kept) {
    std::string path = folder;
    for (const std::string& name : kept) {
        const bool separated = path.empty() || isSeparator(path.back()) || (path.size() == 2 && path[1] == ':');
        path += (separated ? "" : "\\") + name;
    }
    return path;
}

}  // namespace

// The path given is one of the command line's, in the ANSI code page, and is
// followed when it is a link.
std::vector<SourceItem> walkSource(const SourcePath& source, const WalkRules& rules) {
    std::vector<SourceItem> items;
    const LeftOut& leftOut = rules.leftOut;
    const platform::NameForm form = rules.form;
    Walk walk{form,  form == platform::NameForm::native && platform::tellsDefaultUse(CP_ACP),
              leftOut.folder, {}, rules.deepestPath, items, rules.excluded};
    for (const std::string& leaf : leftOut.leaves) walk.leftOutLeaves.push_back(platform::hostWide(leaf));
    std::string path = source.path;
    Place kept;  // the path's own names, under -C
    if (source.folder) {
        const std::optional<std::vector<std::string>> components = keptComponents(source.path);
        if (!components) {
            Place outside;
            outside.shown = source.path;
            report(walk, SourceKind::outside, outside);
            return items;
        }
        for (const std::string& component : *components) {
            std::string bytes;
            kept.spelled = spell(walk, platform::spelledWide(component), bytes) && kept.spelled;
            kept.components.push_back(std::move(bytes));
        }
        path = joinedPath(*source.folder, *components);
    }
    Place top = kept;
    top.shown = path;
    top.literal = platform::windowsPath(std::string_view(path));
    if (path.empty()) {
        report(walk, SourceKind::missing, top);
        return items;
    }
    if (top.literal.empty()) {
        report(walk, SourceKind::unreadable, top, 0, top.literal.error());
        return items;
    }
    const std::wstring wide = platform::spelledWide(path);
    Place named = top;  // a file or a device given: its own name is its one component, or under -C its path's names
    if (named.components.empty()) {
        std::string bytes;
        named.spelled = spell(walk, leafOf(top.literal.full()), bytes);
        named.components.push_back(std::move(bytes));
    }
    // A name Windows keeps for a device (CON, NUL, "nul.txt") is made into
    // "\\.\NUL": opened, it would be the device.
    if (top.literal.namesDevice()) {
        report(walk, SourceKind::special, named);
        return items;
    }
    const HANDLE handle = platform::openPath(top.literal, FILE_READ_ATTRIBUTES, platform::kShareAllButDelete,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        report(walk, missing ? SourceKind::missing : SourceKind::unreadable, top, 0, missing ? ERROR_SUCCESS : error);
        return items;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        if (!walk.excluded(named.components)) report(walk, SourceKind::special, named);
    } else if (!GetFileInformationByHandle(handle, &information)) {
        report(walk, SourceKind::unreadable, top, 0, GetLastError());
    } else if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (walk.excluded(top.components)) {
            CloseHandle(handle);
            return items;
        }
        const bool separated = !(wide.ends_with(L'\\') || wide.ends_with(L'/') || (wide.size() == 2 && wide[1] == L':'));
        walkFolder(walk, handle, top, separated);
        return items;
    } else if (named.components.back().empty()) {
        // "file.txt\": a file where the path asks for a folder, as if missing.
        report(walk, SourceKind::missing, top);
    } else if (!walk.excluded(named.components) && !isLeftOutFile(walk, top.literal)) {
        named.literal = resolvedPath(handle, top.literal);
        const bool temporary = platform::isTemporaryName(platform::hostText(leafOf(top.literal.full())));
        report(walk, temporary ? SourceKind::temporary : SourceKind::file, named,
                std::uint64_t{information.nFileSizeHigh} << 32 | information.nFileSizeLow);
    }
    CloseHandle(handle);
    return items;
}

bool isFolder(const std::string& path) {
    const DWORD attributes = platform::attributesAt(platform::windowsPath(std::string_view(path)));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

struct SourceFile::State {
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_SUCCESS;

    void close() {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
    }
};

SourceFile::SourceFile() : state_(std::make_unique<State>()) {}

SourceFile::~SourceFile() {
    state_->close();
}

// Opened without following a link: a link, a folder or a device put in the
// file's place since the walk is refused, not read.
bool SourceFile::open(const std::string& hostPath, std::string& reason) {
    State& state = *state_;
    state.close();
    state.file = platform::openPath(platform::windowsPathOfHostText(hostPath), GENERIC_READ, platform::kShareEverything,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN);
    if (state.file == INVALID_HANDLE_VALUE) {
        reason = described(GetLastError());
        return false;
    }
    const Looked looked = lookAt(state.file);
    if (!looked.onDisk || !looked.known || (looked.attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        isLink(looked.attributes, looked.tag) || isSocket(looked.attributes, looked.tag)) {
        reason = "no longer a regular file";
        state.close();
        return false;
    }
    return true;
}

std::int64_t SourceFile::read(unsigned char* into, std::size_t capacity) {
    State& state = *state_;
    const DWORD chunk = capacity < (std::size_t{1} << 30) ? static_cast<DWORD>(capacity) : DWORD{1} << 30;
    DWORD count = 0;
    if (!ReadFile(state.file, into, chunk, &count, nullptr)) {
        state.error = GetLastError();
        return -1;
    }
    return count;
}

bool SourceFile::rewind() {
    LARGE_INTEGER start{};
    if (SetFilePointerEx(state_->file, start, nullptr, FILE_BEGIN)) return true;
    state_->error = GetLastError();
    return false;
}

std::string SourceFile::failure() const {
    return described(state_->error);
}

std::optional<std::string> sourceFolderRefusal(const std::string& folder) {
    const platform::WindowsPath at = platform::windowsPath(std::string_view(folder));
    if (at.empty()) return "no such folder";
    const DWORD attributes = platform::attributesAt(at);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return "no such folder";
        return "cannot read: " + described(error);
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return "not a folder";
    return std::nullopt;
}
