// What tells that a file has changed under a program that keeps it open: its
// length and the time it was last written, as the host records them.
#pragma once

#include <cstdint>

namespace platform {

struct FileStamp {
    std::uint64_t length = 0;
    // In the host's own units and epoch: only ever compared with another stamp.
    std::int64_t modified = 0;
    bool known = false;

    bool operator==(const FileStamp&) const = default;
};

}  // namespace platform
