// The record of one open archive: the open file, the header and the
// directory table. A program may hold as many as it opens.
#pragma once

#include <cstdint>
#include <memory>

#include "archive/archive_format.h"
#include "archive/archive_stream.h"

struct LoadedArchive {
    ArchiveStream archiveStream;    // open for binary reading from opening to closing
    std::unique_ptr<ArchiveHeader> header;
    std::unique_ptr<DirectoryEntry[]> entries;  // entryCount records, in directory order
    std::int32_t entryCount = 0;
};

// Closes the archive, then releases the header, then the directory table.
// The record can then take another archive.
void releaseArchive(LoadedArchive& archive);
