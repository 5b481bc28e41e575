// The files and folders that are packed into a new archive, read from the
// host's file system without following links below the paths given.
#pragma once

#include <cstdint>
#include <memory>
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

// Every file at or beneath `path` and every other thing found there, in no
// particular order. A link named by `path` itself is followed; links below
// it are reported, never followed. Folders whose path below `path` is longer
// than `deepestPath` bytes are reported as tooDeep and not entered.
std::vector<SourceItem> walkSource(const std::string& path, platform::NameForm form, const LeftOut& leftOut,
                                   std::size_t deepestPath);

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
