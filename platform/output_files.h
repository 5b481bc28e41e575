// The files extraction writes, and the one file they must never be: the
// archive being read, whatever name or link leads to it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace platform {

// A file as the host tells files apart: its device (or volume) and its number
// there, the same under every name and link that reaches it.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool known = false;
};

// The identity of the file at `path`; not known when it cannot be looked at.
FileIdentity identifyFile(const char* path);

// Opens an entry's output file for binary writing, relative to the current
// folder, creating it or emptying it. `name` is the entry's name, with the
// archive's backslashes. Null when it cannot be opened, or when it is the
// file `archive` identifies, which is never emptied.
std::FILE* openOutputFile(std::string_view name, const FileIdentity& archive);

}  // namespace platform
