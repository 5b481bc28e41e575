// Archives dropped on kdat.exe: each extracted, as `kdat extract -C FOLDER
// ARCHIVE` extracts it, into a new folder beside it named after it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kdat/report.h"

// Makes the folder for `archive`: "mod" for "mod.dat", or "mod (2)",
// "mod (3)"... when that name is taken, never a folder that existed. Its
// path; none, with the host's words in `reason`, when none can be made.
std::optional<std::string> makeDropFolder(const std::string& archive, std::string& reason);

// Extracts each archive in turn; one that is no archive gets its line, as
// extract gives it, and no folder. Returns the highest exit status met.
ExitStatus extractDropped(const std::vector<std::string>& archives, CommandStreams streams, Reporter& reporter);
