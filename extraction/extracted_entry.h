// An entry on its way out of the archive, resolved once: its record, its name
// as the host gets it and its name as the terminal shows it.
//
// kdat-extract relies on it for the name it shows and the name it opens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "archive/archive_format.h"

struct ExtractedEntry {
    std::int32_t index;      // in directory order, counted from 0
    DirectoryEntry& entry;   // in the directory table, whose size extraction may correct
    std::string_view name;   // the name's own bytes, for the host's file functions
    std::string shownName;   // the name with its control bytes shown as '?'
};

ExtractedEntry resolveEntry(DirectoryEntry* entries, std::int32_t index);
