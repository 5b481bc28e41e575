// The files two sides hold, an archive or a folder each, and how their
// names pair up: what `kdat diff` compares.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/loaded_archive.h"
#include "names/entry_names.h"
#include "platform/name_form.h"

// A file of one side: an archive's entry, or a file of a folder.
struct SideFile {
    std::string name;         // as the side spells it; a folder's files with '\' between folders
    std::int32_t index = -1;  // an entry's, in its archive's directory; -1 for a folder's file
    std::uint64_t size = 0;
    std::string hostPath;     // a folder's file: where to read it
    std::string shownPath;    // and the path to name in messages
};

// An archive's entries, in directory order, named as `names` reads them.
std::vector<SideFile> archiveSideFiles(const LoadedArchive& archive, const EntryNames& names);

// A folder's files, named below the folder as `kdat create` names them, in
// bytewise order of their names, as `kdat create` would pack them; and
// what the walk met that is no file.
struct FolderFiles {
    std::vector<SideFile> files;
    std::vector<std::string> warnings;  // links, devices: never packed
    std::vector<std::string> failures;  // what could not be read
};

FolderFiles readFolderFiles(const std::string& path, platform::NameForm form);

// A file of the first side, of the second, or of both, by their positions.
struct NamePair {
    std::optional<std::size_t> first;
    std::optional<std::size_t> second;
};

// Pairs the files of the two sides by name, as Windows compares names. Of
// several files under one name only the last counts, the one extraction
// leaves on disk. In this order: the first side's files in its order, each
// with the second's under its name if any, then the second side's files
// that the first lacks, in its order.
std::vector<NamePair> pairByName(const std::vector<SideFile>& first, const std::vector<SideFile>& second);
