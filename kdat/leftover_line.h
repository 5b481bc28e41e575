// The one line a run gives for the temporary files of killed runs it
// removed: "kdat: WHERE: removed 2 temporary files of killed runs, 1.2G".
#pragma once

#include <string>

#include "kdat/invocation.h"
#include "kdat/report.h"
#include "platform/leftover_files.h"

// Told unless there were none, or -q asks for quiet; the exit status stays.
void tellRemovedLeftovers(const std::string& where, const platform::RemovedFiles& removed,
                          const Invocation& invocation, Reporter& reporter);
