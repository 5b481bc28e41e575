// A directory record made in memory, for tests of the code that copies,
// compares or remembers entries by their records.
#pragma once

#include <cstdint>
#include <cstring>

#include "archive/archive_format.h"

namespace fixture {

inline DirectoryEntry directoryRecord(const char* name, std::uint32_t offset, std::uint32_t size,
                                      std::uint32_t packedSize = 0) {
    DirectoryEntry entry{};
    std::strncpy(entry.name, name, sizeof entry.name - 1);
    entry.offset = offset;
    entry.size = size;
    entry.packedSize = packedSize;
    return entry;
}

}  // namespace fixture
