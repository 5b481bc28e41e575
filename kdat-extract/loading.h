// Loading kdat-extract's archive: the loading line, then the archive opened,
// recognised and its directory read, or the run ended with the reason.
#pragma once

// Opens the archive named by archiveState.archivePath, checks its magic and
// reads the whole directory into archiveState.entries. Returns only on
// success; every failure prints its message and ends through fatalStop.
void loadArchive();

// For a path that does not fit archivePath: prints the loading line and the
// open failure with the path as given, then ends through fatalStop.
[[noreturn]] void refuseArchivePath(const char* path);
