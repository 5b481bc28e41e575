// Why create or update stopped packing, as one error line: the words both
// commands use.
#pragma once

#include <string>

#include "archive/archive_writer.h"

// `archive` is the archive being written, `shownPath` the file being
// packed, `hostWords` the host's own for the read or the write that failed
// (none for an entry copied from an archive that could not be read again),
// `level` zlib's. Nothing for done.
std::string packFailureLine(PackOutcome outcome, const std::string& archive, const std::string& shownPath,
                            const std::string& hostWords, int level);
