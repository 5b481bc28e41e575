// An entry's name as a path: its folders and its file's own name, split at
// both '\' and '/', the separators an archive made on any host may hold.
#pragma once

#include <string_view>
#include <vector>

struct EntryPath {
    std::vector<std::string_view> folders;  // outermost first; views into the name
    std::string_view leaf;                  // the file's own name
};

// Splits a name that judgeEntryName found safe.
EntryPath splitEntryPath(std::string_view name);
