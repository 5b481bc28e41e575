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

// The identity of the folder that `folder` is, or would be made in, then
// of each folder above it, up to the root of its volume and past it to the
// root of the host's tree: the folders it lies inside. Empty when it cannot
// be looked at.
std::vector<FileIdentity> folderLineage(const std::string& folder);

}  // namespace platform
