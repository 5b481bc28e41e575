// Finding an entry as a command-line word names it: by its name, compared
// as the globs compare ordinary characters, or by its number in a listing.
// cat takes its ENTRY operands so, and extract knows an entry's name given
// where an archive was meant by the same rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "archive/loaded_archive.h"
#include "names/entry_names.h"

// The index of the entry named `wanted`, or -1. Of several entries with the
// name, the last one, which is the one extraction would leave in place. A
// name that does not convert is named by nothing.
std::int32_t entryNamed(const LoadedArchive& archive, std::string_view wanted, const EntryNames& names);

// For a word of the form "#N", the index of the entry listed as N among
// `entryCount`, or -1 when there is none; nothing for any other word.
std::optional<std::int32_t> listedEntryIndex(std::string_view word, std::int32_t entryCount);

// The same as entryNamed, but "#N" picks the entry listed as N.
std::int32_t entryNamedOrNumbered(const LoadedArchive& archive, std::string_view wanted, const EntryNames& names);
