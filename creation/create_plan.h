// What `kdat create` will pack: every file of the paths given, under the
// name it will have in the archive, in the archive's order; or the reasons
// the archive cannot be made, all of them, so that one run tells everything
// to mend.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/name_encoding.h"
#include "platform/name_form.h"
#include "creation/source_tree.h"

// Folders whose path below the path given is longer than this are not
// entered: no conversion shrinks a name to a third of its length, so none
// of their files could get a name of kLongestEntryName bytes.
constexpr std::size_t kDeepestSourcePath = 1024;

struct PlannedFile {
    std::string name;       // as it will stand in the archive
    std::string treeName;   // the same, as the tree spells it
    std::string hostPath;   // where to read it
    std::string shownPath;  // the path to name in messages
    std::uint64_t size = 0;
    bool store = false;     // never deflated
};

struct CreatePlan {
    std::vector<PlannedFile> files;  // in bytewise order of their names
    std::uint64_t totalBytes = 0;
    std::vector<std::string> warnings;
    std::vector<std::string> refusals;
};

struct NameRules {
    platform::NameForm form = platform::NameForm::native;  // how the tree's names are read
    platform::NameConverter* encoder = nullptr;            // from UTF-8 to the archive's code page, or none
    std::string encoding;                                  // its name, for messages
    std::vector<std::string> storeGlobs;                   // OptionGlobs, matched as the tree spells names
    std::vector<std::string> excludeGlobs;                 // so are these, of files and folders left out
};

// A file's name in the tree, as an entry's: its components joined by backslashes.
std::string joinedWithBackslashes(const std::vector<std::string>& components);

// The files of `paths`, each relative to `folder` when there is one (-C).
CreatePlan planArchive(const std::vector<std::string>& paths, const std::optional<std::string>& folder,
                       const NameRules& rules, const LeftOut& leftOut);
