// Files told apart by the host's own identity, so that the archive being
// read is recognised under whatever name or link leads to it.
#pragma once

#include <cstdint>

namespace platform {

// A file as the host tells files apart: its device (or volume) and its number
// there, the same under every name and link that reaches it.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool known = false;
};

// True when both are known and name one file.
inline bool sameFile(const FileIdentity& one, const FileIdentity& other) {
    return one.known && other.known && one.volume == other.volume && one.index == other.index;
}

// The identity of the file at `path`; not known when it cannot be looked at.
FileIdentity identifyFile(const char* path);

}  // namespace platform
