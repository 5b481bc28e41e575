// The one temporary file a POSIX writer has open at a time, which an
// interrupted run (SIGINT, SIGTERM, SIGHUP) removes on its way out: what
// the run leaves behind is then whole files only, whenever it ends.
#pragma once

#include <random>
#include <string>

namespace platform {

// Makes a new temporary file ".kdat-<16 hex digits>.part" in the open folder
// `folder`, under a name never used before there (O_EXCL), and remembers it
// as the pending file. The open descriptor, or -1 with errno set.
int createPendingFile(int folder, std::mt19937_64& names);

// The pending file's name in its folder.
std::string pendingName();

// Forgets the pending file: renamed into place, or removed, by its writer.
void releasePendingFile();

}  // namespace platform
