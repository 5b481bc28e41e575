// The one temporary file a POSIX writer has open at a time, which an
// interrupted run (SIGINT, SIGTERM, SIGHUP) removes on its way out: what
// the run leaves behind is then whole files only, whenever it ends. A run
// killed outright cannot remove it: the file is locked (flock) from its
// making until it is renamed or removed, so that a later run can tell it
// from a live run's and remove it.
#pragma once

#include <random>
#include <string>
#include <string_view>

namespace platform {

// Makes a new temporary file for `finalLeaf` in the open folder `folder`
// (see temporary_names.h), under a name never used before there (O_EXCL),
// locks it, and remembers it as the pending file. The open descriptor, with
// the file's name in `name`, or -1 with errno set. The lock lasts while any
// descriptor of this opening is open: its writer keeps one until the file
// is renamed or removed.
int createPendingFile(int folder, std::string_view finalLeaf, std::mt19937_64& names, std::string& name);

// Forgets the pending file, renamed into place or removed by its writer.
void releasePendingFile();

// True for flock's errors on a file system that holds no locks (some
// network shares): its files are then written unlocked, and never taken
// for a killed run's.
bool locksUnsupported(int error);

}  // namespace platform
