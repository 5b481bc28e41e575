// Every problem that an archive's header and directory show without reading
// a payload: what `kdat info` reports.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "archive/loaded_archive.h"

// Tells `report` each problem, one line of text each, in this order: the
// directory past the end of the file (then nothing else can be seen), each
// entry's own problems in directory order (payload past the end, unsafe
// name, name without a NUL), then each group of names that Windows would
// take for one file.
void findArchiveProblems(const LoadedArchive& archive, std::uint64_t fileLength,
                         const std::function<void(const std::string&)>& report);
