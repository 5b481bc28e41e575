// The current folder, through which extraction creates an entry's folders one
// level at a time. On POSIX it is the process's own; Windows keeps no current
// folder past MAX_PATH, so there the program keeps it itself, and the
// process's own never moves.
#pragma once

#include <cstddef>

namespace platform {

// The separator the host puts between the folders of a path it shows.
extern const char kFolderSeparator;

// Makes `folder`, an absolute path, the current folder.
// False when it cannot be entered.
bool enterFolder(const char* folder);

// Copies the absolute path of the current folder into `buffer`. False, with
// the buffer untouched, when it cannot be read or does not fit `capacity`.
bool copyCurrentFolder(char* buffer, std::size_t capacity);

// Creates the folder `name` relative to the current folder. True only when
// this call created it (false when it exists already or cannot be made).
bool makeFolder(const char* name);

}  // namespace platform
