// What the host tells of the folder an extraction writes beneath, whether it
// stands already or is yet to be made: then of the nearest folder above it
// that stands, where the missing ones would be made. Links are followed and
// the path's spelling does not matter: it is the folder the host reaches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_identity.h"

namespace platform {

// The bytes this user may still write on the volume that holds `folder`;
// nothing when the host cannot tell.
std::optional<std::uint64_t> freeSpaceFor(const std::string& folder);

// The folders that hold `folder`: the identity of the folder it is, or of
// the nearest one that stands where it would be made, then of each folder
// above that, up to the root of its volume and past it to the root of the
// host's tree. Empty when it cannot be looked at.
struct FolderLineage {
    std::vector<FileIdentity> folders;
    bool standing = false;  // the folder stands: the first of `folders` is its own
};
FolderLineage folderLineage(const std::string& folder);

}  // namespace platform
