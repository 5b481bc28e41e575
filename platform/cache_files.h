// The user's cache folder and the files kdat keeps there: read whole, and
// replaced whole by a temporary file renamed over them, so that a reader
// never sees half of one and two writers leave one or the other.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Where kdat keeps its caches: $XDG_CACHE_HOME/kdat, else ~/.cache/kdat;
// %LOCALAPPDATA%\kdat on Windows. Empty when the environment names none.
std::string userCacheFolder();

// `path` made absolute and plain (no "." or ".." left), the one spelling
// that names a cache file; empty when it cannot be made so.
std::string absolutePath(const std::string& path);

// The whole of the file `name` in `folder` into `bytes`; false when it
// cannot be read or holds more than `limit` bytes.
bool readCacheFile(const std::string& folder, const std::string& name, std::string& bytes, std::size_t limit);

// `bytes` as the file `name` in `folder`, the folder and those above it
// made as needed. False when anything fails, the old file then untouched.
bool replaceCacheFile(const std::string& folder, const std::string& name, std::string_view bytes);

}  // namespace platform
