// The record of one open archive: its path and folder, the open file, the
// header and the directory table. A program may hold as many as it opens.
#pragma once

#include <cstdint>
#include <memory>

#include "archive/archive_format.h"
#include "archive/archive_stream.h"
#include "platform/text_buffer.h"

struct ArchiveState {
    TextBuffer archivePath = {};    // as the user gave it; shown in loading messages
    TextBuffer archiveFolder = {};  // the folder that holds the archive, absolute
    ArchiveStream archiveStream;    // open for binary reading from opening to closing
    std::unique_ptr<ArchiveHeader> header;
    std::unique_ptr<DirectoryEntry[]> entries;  // entryCount records, in directory order
    std::int32_t entryCount = 0;
};

// Closes the archive, then releases the header, then the directory table.
// The record can then take another archive.
void closeArchive(ArchiveState& archive);
