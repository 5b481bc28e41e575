// kdat extract: the chosen entries, in directory order, written whole into
// a tree beneath the destination. A failing entry is reported and the next
// one taken.
#include <string>
#include <vector>

#include "names/terminal_text.h"
#include "kdat/commands.h"
#include "extraction/entry_reading.h"
#include "names/name_glob.h"
#include "kdat/opened_archive.h"
#include "kdat/progress_line.h"
#include "names/entry_path.h"
#include "platform/current_folder.h"
#include "extraction/output_tree.h"
#include "platform/archive_location.h"
#include "platform/standard_streams.h"

namespace {

bool matchesAny(const std::vector<std::string>& patterns, std::string_view name) {
    for (const std::string& pattern : patterns)
        if (globMatches(pattern, name)) return true;
    return false;
}

bool isChosen(const Invocation& invocation, std::string_view name) {
    return (invocation.includes.empty() || matchesAny(invocation.includes, name)) &&
           !matchesAny(invocation.excludes, name);
}

struct Tally {
    std::uint64_t written = 0, skipped = 0, failed = 0;
    std::uint64_t entriesDone = 0, bytesDone = 0;
};

// One archive's extraction: what every entry needs to reach its place.
struct Extraction {
    const Invocation& invocation;
    const EntryNames& names;
    const std::string& path;
    ArchiveState& archive;
    OutputTree& tree;
    CommandStreams streams;
    Reporter& reporter;
    ProgressLine& progress;
    Tally tally;
    std::vector<bool> chosen;  // by the filters, per entry; decided once, before the first is written
    ReadAhead* ahead = nullptr;  // reading the chosen entries
};

std::string treeFailure(const TreeResult& result) {
    switch (result.outcome) {
    case TreeOutcome::done: break;
    case TreeOutcome::linkInTheWay: return "a symbolic link is in the way: " + terminalSafe(result.where);
    case TreeOutcome::notAFolder: return "not a folder in the way: " + terminalSafe(result.where);
    case TreeOutcome::notAFile: return "not a file in the way: " + terminalSafe(result.where);
    case TreeOutcome::theArchive: return "would replace the archive itself";
    case TreeOutcome::failed: return "cannot write " + terminalSafe(result.where) + ": " + result.reason;
    }
    return {};
}

enum class Placement { written, skipped, failed };

// The file's path below the destination, as the host writes paths.
std::string pathBelowDestination(const EntryPath& path) {
    std::string below;
    for (const std::string_view folder : path.folders) below.append(folder).push_back(platform::kFolderSeparator);
    return below.append(path.leaf);
}

// Where the entry goes must be a folder reached without links, and at its
// file's place nothing but a regular file other than the archive.
std::optional<std::string> prepareSlot(Extraction& run, const EntryPath& path, bool& skip) {
    const TreeResult reached = run.tree.reachFolder(path.folders);
    if (reached.outcome != TreeOutcome::done) return treeFailure(reached);
    switch (run.tree.inspect(path.leaf, run.archive.archiveStream.identity)) {
    case FileSlot::empty: break;
    case FileSlot::regularFile: skip = run.invocation.keepExisting; break;
    case FileSlot::link:
        return treeFailure({TreeOutcome::linkInTheWay, pathBelowDestination(path), {}});
    case FileSlot::notAFile:
        return treeFailure({TreeOutcome::notAFile, pathBelowDestination(path), {}});
    case FileSlot::theArchive: return treeFailure({TreeOutcome::theArchive, {}, {}});
    }
    return std::nullopt;
}

Placement placeEntry(Extraction& run, std::int32_t index, const std::string& name, const std::string& shown) {
    const auto fail = [&](const std::string& reason) {
        run.reporter.entryError(run.path, index + 1, shown, reason);
        return Placement::failed;
    };
    if (auto refusal = nameRefusal(name)) return fail(*refusal);
    const EntryPath path = splitEntryPath(name);
    bool skip = false;
    if (auto failure = prepareSlot(run, path, skip)) return fail(*failure);
    if (skip) return Placement::skipped;
    const DirectoryEntry& entry = run.archive.entries[index];
    EntryPayload payload;
    const EntryRead read = readEntry(run.archive.archiveStream, *run.ahead, index, entry, payload);
    if (read.verdict == ReadVerdict::failed) return fail(read.reason);
    const TreeResult placed = run.tree.placeFile(path.leaf, payload.bytes.get(), payload.length);
    if (placed.outcome != TreeOutcome::done) return fail(treeFailure(placed));
    if (!run.invocation.quiet) {
        run.progress.clear();
        std::fprintf(run.streams.out, "x %s\n", shown.c_str());
    }
    // Written as it inflated, as kdat-extract writes it, and reported.
    if (read.verdict == ReadVerdict::shortStream) run.reporter.entryError(run.path, index + 1, shown, read.reason);
    return Placement::written;
}

void extractEntry(Extraction& run, std::int32_t index) {
    if (!run.chosen[static_cast<std::size_t>(index)]) return;
    const DecodedName name = run.names.read(entryName(run.archive.entries[index]));
    const std::string shown = run.names.shown(name.text);
    Placement placement = Placement::failed;
    if (name.converted)
        placement = placeEntry(run, index, name.text, shown);
    else
        run.reporter.entryError(run.path, index + 1, shown, run.names.conversionFailure());
    ++(placement == Placement::written ? run.tally.written
                                       : placement == Placement::skipped ? run.tally.skipped : run.tally.failed);
    ++run.tally.entriesDone;
    run.tally.bytesDone += run.archive.entries[index].size;
    run.progress.update(run.tally.entriesDone, run.tally.bytesDone);
}

// The filters match a name that does not convert by its bytes as they stand.
// The chosen entries' count and lengths are the progress line's totals.
void chooseEntries(Extraction& run) {
    const bool filtered = !run.invocation.includes.empty() || !run.invocation.excludes.empty();
    run.chosen.assign(static_cast<std::size_t>(run.archive.entryCount), true);
    std::uint64_t entries = 0, bytes = 0;
    for (std::int32_t i = 0; i < run.archive.entryCount; ++i) {
        const std::string_view name = entryName(run.archive.entries[i]);
        if (filtered && !isChosen(run.invocation, run.names.read(name).text)) {
            run.chosen[static_cast<std::size_t>(i)] = false;
            continue;
        }
        ++entries;
        bytes += run.archive.entries[i].size;
    }
    run.progress.start(entries, bytes);
}

std::vector<std::int32_t> chosenIndices(const Extraction& run) {
    std::vector<std::int32_t> indices;
    for (std::int32_t i = 0; i < run.archive.entryCount; ++i)
        if (run.chosen[static_cast<std::size_t>(i)]) indices.push_back(i);
    return indices;
}

void extractArchive(const Invocation& invocation, const EntryNames& names, const std::string& path,
                    ArchiveState& archive, CommandStreams streams, Reporter& reporter) {
    const std::string destination = invocation.destination.value_or(platform::containingFolder(path));
    OutputTree tree;
    const TreeResult opened = tree.open(destination, names.form());
    if (opened.outcome != TreeOutcome::done) {
        reporter.archiveError(path, "cannot make the destination folder " + destination + ": " +
                                        opened.reason, ExitStatus::problem);
        return;
    }
    ProgressLine progress(streams.err, invocation.progress.value_or(platform::isTerminal(streams.err)));
    reporter.showProgressOn(&progress);
    Extraction run{invocation, names, path, archive, tree, streams, reporter, progress, {}, {}};
    chooseEntries(run);
    ReadAhead ahead(archive.archiveStream, archive.entries.get(), chosenIndices(run),
                    readAheadLimits(invocation.threads));
    run.ahead = &ahead;
    for (std::int32_t i = 0; i < archive.entryCount; ++i) extractEntry(run, i);
    progress.clear();
    reporter.showProgressOn(nullptr);
    if (!invocation.quiet)
        std::fprintf(streams.out, "%s: %llu written, %llu skipped, %llu failed\n", terminalSafe(path).c_str(),
                     static_cast<unsigned long long>(run.tally.written),
                     static_cast<unsigned long long>(run.tally.skipped),
                     static_cast<unsigned long long>(run.tally.failed));
}

}  // namespace

ExitStatus extractArchives(const Invocation& invocation, const EntryNames& names, CommandStreams streams,
                           Reporter& reporter) {
    forEachArchive(invocation, reporter, [&](OpenedArchive& opened) {
        extractArchive(invocation, names, opened.path, opened.archive, streams, reporter);
    });
    return reporter.status();
}
