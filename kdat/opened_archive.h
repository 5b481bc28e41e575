// An archive opened for one kdat command, with the reasons it could not be.
#pragma once

#include <string>

#include "archive/archive_state.h"
#include "archive/open_archive.h"
#include "kdat/report.h"

// Why the archive at `path` did not open, as an error line says it.
std::string openingFailure(ArchiveOpening opening, const std::string& path);

// Opens the archive at `path` into `archive`; on a failure reports it
// (status 2) and returns false.
bool openForCommand(ArchiveState& archive, const std::string& path, Reporter& reporter);
