// Where an archive lives: the folder that holds it, and whether a path names
// a file that can be one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Fills `folder` with the absolute path of the folder that holds the file at
// `archivePath`. Leaves it empty when that path does not fit `capacity` bytes.
void findArchiveFolder(const char* archivePath, char* folder, std::size_t capacity);

// The folder part of `path` as given ("." for a bare file name), for
// opening files beside it.
std::string containingFolder(std::string_view path);

// True when `path` names an existing regular file (not a folder, pipe or device).
bool isRegularFile(const char* path);

// True when something (a file, a folder, a device) is at `path`.
bool somethingAt(const char* path);

// Why the file at `path` cannot be opened as an archive, as the words after
// "cannot open: ". On Windows these are the system's own for the error the
// open meets.
std::string whyNotOpened(const char* path);

}  // namespace platform
