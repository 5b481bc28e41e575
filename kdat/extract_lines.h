// What extract tells of each file it places, and of the whole run: the
// `x name` lines, the error lines, the closing line, and the counts behind
// them. Shared by extract and extract --stack, which tell an entry's
// failure in different words (its archive and number, or its layer).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "extraction/entry_placing.h"
#include "kdat/invocation.h"
#include "kdat/progress_line.h"
#include "kdat/report.h"

struct ExtractTally {
    std::uint64_t written = 0, skipped = 0, failed = 0;
    std::uint64_t entriesDone = 0, bytesDone = 0;
};

// Tells one failure of the file placed, with its reason and the status it raises.
using FailureLine = std::function<void(const std::string& reason, ExitStatus status)>;

// The file's outcome on standard output, in the error lines and in the
// tally; returns the refusal that is to stop the run, if any.
platform::LastingRefusal tellPlacement(const PlacedEntry& placed, const std::string& shown, bool quiet,
                                       CommandStreams streams, ProgressLine& progress, ExtractTally& tally,
                                       const FailureLine& tellFailure);

// `what: w written, s skipped, f failed`
void printClosingLine(std::FILE* out, const std::string& what, const ExtractTally& tally);

// The start of the line that tells why the run stopped, and the entries it left.
std::string stopLine(const std::string& what, platform::LastingRefusal stoppedBy, std::uint64_t entriesLeft);
