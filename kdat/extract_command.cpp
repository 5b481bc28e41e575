// kdat extract: the chosen entries, in directory order, written whole into
// a tree beneath the destination. A failing entry is reported and the next
// one taken, unless the destination refuses writes for good (full, over
// quota, read-only): then every later entry would fail the same way, and
// the run stops there. An archive whose entries the destination has no room
// for, or that would unpack far past its size from payloads read again and
// again, is refused before anything of it is written (extract_bounds.h).
#include <string>
#include <vector>

#include "archive/payload_overlaps.h"
#include "extraction/entry_placing.h"
#include "extraction/output_tree.h"
#include "reading/entry_reader.h"
#include "kdat/commands.h"
#include "kdat/leftover_line.h"
#include "kdat/line_text.h"
#include "kdat/entry_filter.h"
#include "kdat/extract_bounds.h"
#include "kdat/extract_lines.h"
#include "kdat/extract_operands.h"
#include "kdat/invocation_defaults.h"
#include "kdat/opened_archive.h"
#include "kdat/progress_line.h"

namespace {

// One archive's extraction: what every entry needs to reach its place.
struct Extraction {
    const Invocation& invocation;
    const EntryNames& names;
    const std::string& path;
    LoadedArchive& archive;
    OutputTree& tree;
    CommandStreams streams;
    Reporter& reporter;
    ProgressLine& progress;
    ExtractTally tally;
    EntryFilter filter;
    std::vector<bool> chosen;  // by the filters, per entry; decided once, before the first is written
    std::uint64_t chosenCount = 0;
    std::uint64_t chosenBytes = 0;  // their sizes: what the run would write
    const EntryReader* reader = nullptr;  // the chosen entries, read ahead
    platform::LastingRefusal stoppedBy = platform::LastingRefusal::none;
};

// The entry's outcome on standard output, in the error lines and in the tally.
void tellPlacement(Extraction& run, std::int32_t index, const std::string& shown, const PlacedEntry& placed) {
    run.stoppedBy = tellPlacement(placed, shown, run.invocation.quiet, run.streams, run.progress, run.tally,
                                  [&](const std::string& reason, ExitStatus status) {
                                      run.reporter.entryError(run.path, index + 1, shown, reason, status);
                                  });
}

void extractEntry(Extraction& run, std::int32_t index) {
    if (!run.chosen[static_cast<std::size_t>(index)]) return;
    const DirectoryEntry& entry = run.archive.entries[index];
    const DecodedName name = run.names.read(entryName(entry));
    const std::string shown = run.names.shown(name.text);
    if (name.converted) {
        // An entry read in chunks moves the line along as it is written.
        const auto progress = [&run](std::uint64_t written) {
            run.progress.update(run.tally.entriesDone, run.tally.bytesDone + written);
        };
        const PlacedEntry placed =
            placeEntry(run.tree, *run.reader, {name.text, index, entry}, run.invocation.keepExisting, progress);
        tellPlacement(run, index, shown, placed);
    } else {
        tellPlacement(run, index, shown, {Placement::failed, run.names.conversionFailure()});
    }
    ++run.tally.entriesDone;
    run.tally.bytesDone += entry.size;
    run.progress.update(run.tally.entriesDone, run.tally.bytesDone);
}

// The filters match a name that does not convert by its bytes as they stand.
// The chosen entries' count and lengths are the progress line's totals and
// what the bounds are checked against.
void chooseEntries(Extraction& run) {
    const bool filtered = run.filter.active();
    run.chosen.assign(static_cast<std::size_t>(run.archive.entryCount), true);
    std::uint64_t entries = 0, bytes = 0;
    for (std::int32_t i = 0; i < run.archive.entryCount; ++i) {
        const std::string_view name = entryName(run.archive.entries[i]);
        if (filtered && !run.filter.takes(run.names.read(name).text)) {
            run.chosen[static_cast<std::size_t>(i)] = false;
            continue;
        }
        ++entries;
        bytes += run.archive.entries[i].size;
    }
    run.chosenCount = entries;
    run.chosenBytes = bytes;
}

std::vector<std::int32_t> chosenIndices(const Extraction& run) {
    std::vector<std::int32_t> indices;
    for (std::int32_t i = 0; i < run.archive.entryCount; ++i)
        if (run.chosen[static_cast<std::size_t>(i)]) indices.push_back(i);
    return indices;
}

// A refused archive is told in one line, with status 2, and nothing of it
// is written. The payloads are sorted only for a run past the bound.
bool refused(const Extraction& run) {
    if (run.invocation.force) return false;
    ArchiveOutput output{run.chosenBytes, archiveFileSize(run.archive.archiveStream)};
    if (output.bytes > kMostTimesTheArchive * output.archiveBytes)
        output.payloadsReused = PayloadOverlaps(run.archive, output.archiveBytes, chosenIndices(run)).bytesReused();
    std::optional<std::string> refusal = reusedPayloadsRefusal(output);
    if (!refusal) refusal = roomRefusal(output.bytes, run.invocation);
    if (!refusal) return false;
    run.reporter.archiveError(run.path, *refusal);
    return true;
}

// Why the run stopped, what it left, and that it failed.
void tellStop(const Extraction& run, std::size_t archivesAfter) {
    std::string line = stopLine(run.path, run.stoppedBy, run.chosenCount - run.tally.entriesDone);
    if (archivesAfter > 0) line += ", " + counted(archivesAfter, "archive", "archives") + " not started";
    run.reporter.error(line, ExitStatus::problem);
}

// Extracts the archive; false when the destination refused writes for good
// and nothing more is to be tried, the `archivesAfter` of the run included.
bool extractArchive(const Invocation& invocation, const EntryNames& names, const std::string& path,
                    LoadedArchive& archive, CommandStreams streams, Reporter& reporter, std::size_t archivesAfter) {
    // As tar and unzip do: beneath the current folder, never beside an archive found elsewhere.
    const std::string destination = invocation.destination.value_or(".");
    OutputTree tree;
    ProgressLine progress(streams, showsProgress(invocation, streams));
    Extraction run{invocation, names, path, archive, tree, streams, reporter, progress,
                   {}, EntryFilter(invocation), {}, 0, 0, {}, {}};
    chooseEntries(run);
    if (refused(run)) return true;
    const TreeResult opened = tree.open(destination, names.form());
    if (opened.outcome != TreeOutcome::done) {
        reporter.archiveError(path, pathInLine("cannot make the destination folder " + destination + ": " + opened.reason),
                              ExitStatus::problem);
        return true;
    }
    reporter.showProgressOn(&progress);
    progress.start(run.chosenCount, run.chosenBytes);
    ReadAhead ahead(archive.archiveStream, archive.entries.get(),
                    entriesReadWhole(archive.entries.get(), chosenIndices(run)),
                    ReadAheadLimits{threadsToUse(invocation)});
    const EntryReader reader(archive.archiveStream, ahead);
    run.reader = &reader;
    for (std::int32_t i = 0; i < archive.entryCount && run.stoppedBy == platform::LastingRefusal::none; ++i)
        extractEntry(run, i);
    const bool stopped = run.stoppedBy != platform::LastingRefusal::none;
    // Nothing more is taken: the entries read ahead are let go of now.
    if (stopped) ahead.stop();
    progress.clear();
    reporter.showProgressOn(nullptr);
    if (stopped) tellStop(run, archivesAfter);
    run.filter.reportUnmatched(path, reporter);
    tellRemovedLeftovers(destination, tree.removedLeftovers(), invocation, reporter);
    if (!invocation.quiet) printClosingLine(streams.out, path, run.tally);
    return !stopped;
}

}  // namespace

ExitStatus extractArchives(const Invocation& invocation, const EntryNames& names, CommandStreams streams,
                           Reporter& reporter) {
    if (invocation.stack) return extractStack(invocation, names, streams, reporter);
    ExtractOperands operands(invocation);
    if (operands.reportEntriesGivenAsArchives(names, reporter)) return reporter.status();
    operands.forEachArchive(reporter, [&](OpenedArchive& opened, std::size_t archivesAfter) {
        return extractArchive(invocation, names, opened.path, opened.archive, streams, reporter, archivesAfter);
    });
    return reporter.status();
}
