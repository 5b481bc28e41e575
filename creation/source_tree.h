// The files and folders that are packed into a new archive, read from the
// host's file system without following links below the paths given.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/output_files.h"
#include "platform/name_form.h"

enum class SourceKind {
    file,
    emptyFolder,  // a folder with nothing beneath it, which an archive cannot hold
    link,         // a symbolic link (or a junction) below a path given
    special,      // a device, pipe or socket
    missing,      // a path given that does not exist
    tooDeep,      // a folder whose path below the path given is too long to enter
    unreadable,   // the host refused to tell; `reason` tells why
    outside,      // a path given under a folder that climbs out of it
    temporary,    // a temporary file of kdat's own (a run's, live or killed): never the user's
};

struct SourceItem {
    SourceKind kind = SourceKind::file;
    // The names from the path given down to the item, in the form asked for;
    // a file given as a path has its own name as its only component.
    std::vector<std::string> components;
    bool spelled = true;    // false when a name has no spelling in that form (Windows' ANSI code page)
    std::string shownPath;  // the path as given and the names below it, for messages
    std::string hostPath;   // what SourceFile::open takes
    std::uint64_t size = 0;
    std::string reason;     // for unreadable
};

// The archive being written and its temporary file, which are left out
// wherever they turn up: the folder that holds them and their names there.
struct LeftOut {
    platform::FileIdentity folder;
    std::vector<std::string> leaves;  // in the host's own spelling
};

// A path given to pack, alone or under a folder (-C). Alone, a folder's
// files are named below it and a file by its own name; under a folder, the
// path's own folders (and name) stay in front of those names.
struct SourcePath {
    std::string path;
    std::optional<std::string> folder;
};

struct WalkRules {
    platform::NameForm form = platform::NameForm::native;
    const LeftOut& leftOut;
    // Folders whose path below the path given is longer than this are
    // reported as tooDeep and not entered.
    std::size_t deepestPath = 0;
    // True for a file or folder, by its components, that is left out on the
    // user's word: neither reported nor, for a folder, entered. May be empty.
    std::function<bool(const std::vector<std::string>& components)> excluded;
};

// Every file at or beneath `source` and every other thing found there, in
// no particular order. A link named by the path itself is followed; links
// below it are reported, never followed.
std::vector<SourceItem> walkSource(const SourcePath& source, const WalkRules& rules);

// Why `folder`, given with -C, cannot hold the paths to pack, or nothing.
std::optional<std::string> sourceFolderRefusal(const std::string& folder);

// True when `path` names a folder (or a link to one), as walkSource would enter it.
bool isFolder(const std::string& path);

// A file of the tree, read from its start.
class SourceFile {
public:
    SourceFile();
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // False, with the host's words in `reason`, when it cannot be opened.
    bool open(const std::string& hostPath, std::string& reason);
    // Up to `capacity` bytes: the count read, 0 at the end, -1 on failure.
    std::int64_t read(unsigned char* into, std::size_t capacity);
    bool rewind();
    // The host's words for the last failure.
    std::string failure() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
