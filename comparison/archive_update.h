// What `kdat update` makes of an archive and the files named for it: which
// entries stay as they are, which a file replaces where they stand, which
// go, and which files are added after the entries; or why the archive
// cannot be updated. Deciding writes nothing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "archive/loaded_archive.h"
#include "creation/create_plan.h"

enum class EntryFate { kept, replaced, deleted };

struct UpdateChoice {
    std::vector<EntryFate> fates;          // per entry of the archive, in directory order
    std::vector<std::size_t> replacement;  // per entry: the file of the plan that replaces it, when replaced
    std::vector<std::size_t> added;        // the files of the plan that no entry holds, in the plan's order
    std::vector<std::string> refusals;     // each a whole error line, without "kdat: "

    bool changesSomething() const;
};

struct UpdateScope {
    bool deleting = false;  // --delete: entries in scope that no file names go
    // The folders given, as prefixes of entries' names in the archive's
    // spelling ("textures\walls\"); an empty one holds every entry.
    std::vector<std::string> folderPrefixes;
};

// Compares each file of `plan` with the entry of `archive` under its name
// (names compared as Windows compares them), on `threads` threads: equal
// bytes keep the entry, different bytes (or an entry that cannot be read)
// replace it. `archivePath` names the archive in refusals.
UpdateChoice chooseUpdate(LoadedArchive& archive, const std::string& archivePath, const CreatePlan& plan,
                          const UpdateScope& scope, unsigned threads);
