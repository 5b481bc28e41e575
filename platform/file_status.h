// What the host's status of a file says, enough to tell that the file has
// changed since it was last looked at without reading a byte of it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/positioned_file.h"

namespace platform {

struct FileStatus {
    std::uint64_t size = 0;
    // Nanoseconds since 1970 (UTC), so that they compare with the clock.
    std::int64_t modified = 0;
    // When the file's data or status last changed: POSIX's ctime, NTFS's
    // change time. Unlike `modified`, no program can set it back.
    std::int64_t changed = 0;
    std::uint64_t volume = 0;
    std::uint64_t index = 0;  // inode, or NTFS file index
    bool known = false;

    bool operator==(const FileStatus&) const = default;
};

// The status of the file `path` names, following links; not known when it
// cannot be looked at or is no regular file.
FileStatus fileStatus(const std::string& path);

// The status of the file `file` has open, in the same terms: what a path
// names now is compared with what was opened.
FileStatus fileStatusOf(const PositionedFile& file);

}  // namespace platform
