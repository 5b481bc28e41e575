// How list's table shows sizes: in bytes, or as `ls -h` does.
#pragma once

#include <cstdint>
#include <string>

#include "archive/archive_format.h"
#include "kdat/human_size.h"
#include "kdat/report.h"

struct SizeForm {
    bool human = false;

    std::string operator()(std::uint64_t bytes) const { return human ? humanSize(bytes) : std::to_string(bytes); }
    std::string packed(const DirectoryEntry& entry) const {
        return entry.packedSize != 0 ? (*this)(entry.packedSize) : "-";
    }
    // The closing line's totals; "bytes" stays, after a unit too.
    std::string total(std::uint64_t bytes) const {
        return human && bytes >= 1024 ? humanSize(bytes) + " bytes" : counted(bytes, "byte", "bytes");
    }
};
