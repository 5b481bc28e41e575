/*
 * Turns each placed entry's outcome into extract's lines and tally, and builds the closing line
 * and the line telling why a run stopped. tellPlacement is called once per entry. Its returned
 * refusal lets the caller stop, and stopLine is used once the caller has stopped.
 */
#include "kdat/extract_lines.h"

#include "kdat/line_text.h"

platform::LastingRefusal tellPlacement(const PlacedEntry& placed, const std::string& shown, bool quiet,
                                       CommandStreams streams, ProgressLine& progress, ExtractTally& tally,
                                       const FailureLine& tellFailure) {
    switch (placed.placement) {
    case Placement::written:
    case Placement::writtenShort:
        if (!quiet) {
            // The progress line is cleared first so the `x` line is not printed into it.
            progress.clear();
            printText(streams.out, "x %s\n", shown.c_str());
        }
        // A short write still counts as written, but it also raises the problem status with its
        // reason.
        if (placed.placement == Placement::writtenShort) tellFailure(pathInLine(placed.reason), ExitStatus::problem);
        ++tally.written;
        break;
    case Placement::kept: ++tally.skipped; break;
    case Placement::failed:
        tellFailure(pathInLine(placed.reason), ExitStatus::problem);
        ++tally.failed;
        // Only a failure can stop the run: its lasting refusal goes back to the caller, and every
        // other outcome returns none.
        return placed.lasting;
    case Placement::lackedMemory:
        // The machine's want, not the archive's fault.
        tellFailure(pathInLine(placed.reason), ExitStatus::unusable);
        ++tally.failed;
        break;
    }
    return platform::LastingRefusal::none;
}

void printClosingLine(std::FILE* out, const std::string& what, const ExtractTally& tally) {
    printText(out, "%s: %llu written, %llu skipped, %llu failed\n", shownPath(what).c_str(),
              static_cast<unsigned long long>(tally.written), static_cast<unsigned long long>(tally.skipped),
              static_cast<unsigned long long>(tally.failed));
}

std::string stopLine(const std::string& what, platform::LastingRefusal stoppedBy, std::uint64_t entriesLeft) {
    return pathInLine(what) + ": stopped after " + whatStopped(stoppedBy) + "; " +
           counted(entriesLeft, "entry", "entries") + " not tried";
}
