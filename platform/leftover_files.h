// The temporary files of kdat runs that were killed before they could
// remove them. A live run holds its temporary file locked (on Windows, open
// without sharing) from its making to its rename, so a file of kdat's that
// can be taken is one no run will ever finish.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct RemovedFiles {
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;

    RemovedFiles& operator+=(const RemovedFiles& more) {
        count += more.count;
        bytes += more.bytes;
        return *this;
    }
};

// Removes the temporary files of kdat (see temporary_names.h) that no live
// run holds from the folder that holds `path`. What cannot be looked at or
// removed is left as it is.
RemovedFiles removeLeftoversBeside(const std::string& path);

}  // namespace platform
