// The one temporary file a POSIX writer has open at a time, which an
// interrupted run (SIGINT, SIGTERM, SIGHUP) removes on its way out: what
// the run leaves behind is then whole files only, whenever it ends. A run
// killed outright cannot remove it; but a writer holds each folder it makes
// temporary files in under a shared lock (flock) while it writes there, so
// that a later run that can lock the folder alone knows that every temporary
// file of kdat's in it is a killed run's (see leftover_files_posix.h). One
// lock a folder, not one a file: extracting many small files pays nothing
// per file for it.
#pragma once

#include <random>
#include <string>
#include <string_view>

namespace platform {

// Makes a new temporary file for `finalLeaf` in the open folder `folder`,
// held for writing (see temporary_names.h), under a name never used before
// there (O_EXCL), and remembers it as the pending file. The open descriptor,
// with the file's name in `name`, or -1 with errno set.
int createPendingFile(int folder, std::string_view finalLeaf, std::mt19937_64& names, std::string& name);

// Forgets the pending file, renamed into place or removed by its writer.
void releasePendingFile();

// Holds the open folder `folder` as one this run writes temporary files in,
// until `folder` is closed: a shared lock, taken once a run clearing the
// folder of killed runs' files lets go of it.
void holdFolderForWriting(int folder);

// True for flock's errors on a file system that holds no locks (some
// network shares): its folders are then written in unlocked, and no file
// there is taken for a killed run's.
bool locksUnsupported(int error);

}  // namespace platform
