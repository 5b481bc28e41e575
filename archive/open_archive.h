// Opening an archive, recognising it and reading its directory into memory.
#pragma once

#include <string>

#include "archive/loaded_archive.h"

enum class ArchiveOpening {
    opened,
    cannotOpen,         // no such file, not a regular file, no permission
    emptyFile,          // no byte at all
    shorterThanHeader,  // some bytes, fewer than the header's 16
    notDatFile,         // no "KDAT" at its start
    incomplete,       // the directory reaches past the end of the file
    notEnoughMemory,  // the directory table cannot be held
};

// Opens the archive at `path` into `archive`, after letting go of whatever
// archive the record held, checks its magic and reads the whole directory
// into `entries`. Prints nothing. On a failure the record
// keeps what was taken so far (the open file, the header), for releaseArchive
// to release; `entryCount` stays 0.
ArchiveOpening openArchive(LoadedArchive& archive, const char* path);

// Why the archive at `path` did not open, in the words of kdat's error lines.
// A file too short for the header is told with its length as it is now.
std::string archiveOpeningFailure(ArchiveOpening opening, const std::string& path);
