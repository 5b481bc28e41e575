/*
 * Writes the single line telling which temporary files of killed runs were removed, and how many
 * bytes they held.
 */
#include "kdat/leftover_line.h"

#include "kdat/human_size.h"
#include "kdat/line_text.h"

void tellRemovedLeftovers(const std::string& where, const platform::RemovedFiles& removed,
                          const Invocation& invocation, Reporter& reporter) {
    if (removed.count == 0 || invocation.quiet) return;
    // ExitStatus::success makes this an error-stream line that leaves the run's exit status as it
    // was.
    reporter.error(pathInLine(where) + ": removed " + counted(removed.count, "temporary file", "temporary files") +
                       " of killed runs, " + humanSize(removed.bytes),
                   ExitStatus::success);
}
