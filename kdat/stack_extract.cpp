// kdat extract --stack: the files a stack of layers shows, each written once
// from the layer that wins its name, with extract's care, lines and
// statuses. Layers are taken in load order and each one's winners in the
// order it holds them, so that an archive's are read ahead in its directory
// order as extract reads them; a name hidden by another layer is never read
// nor written. A stack whose destination is one of its folder layers, or
// lies inside one, is refused, and so is one past extract's bounds
// (extract_bounds.h), before anything is written.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "archive/payload_overlaps.h"
#include "comparison/content_reader.h"
#include "extraction/entry_placing.h"
#include "extraction/output_tree.h"
#include "kdat/commands.h"
#include "kdat/entry_filter.h"
#include "kdat/extract_bounds.h"
#include "kdat/extract_lines.h"
#include "kdat/invocation_defaults.h"
#include "kdat/leftover_line.h"
#include "kdat/line_text.h"
#include "kdat/progress_line.h"
#include "kdat/stack_layers.h"
#include "reading/entry_reader.h"

namespace {

struct StackExtraction {
    const Invocation& invocation;
    const EntryNames& names;
    const LayerStack& stack;
    OutputTree& tree;
    CommandStreams streams;
    Reporter& reporter;
    ProgressLine& progress;
    ExtractTally tally;
    std::uint64_t chosenCount = 0;
    std::uint64_t progressBytes = 0;  // the chosen winners' sizes
    platform::LastingRefusal stoppedBy = platform::LastingRefusal::none;

    bool stopped() const { return stoppedBy != platform::LastingRefusal::none; }
};

// Where a winner comes from, as its error lines name it: an archive's entry
// by its number, a folder's file by its name below the folder.
struct WinnerAt {
    const std::string& layerPath;
    std::int64_t number = 0;  // none for a folder's file
};

void tellPlacement(StackExtraction& run, const WinnerAt& at, const std::string& shown, const PlacedEntry& placed) {
    const auto tellFailure = [&](const std::string& reason, ExitStatus status) {
        if (at.number != 0) run.reporter.entryError(at.layerPath, at.number, shown, reason, status);
        else run.reporter.error(pathInLine(at.layerPath) + ": " + shown + ": " + reason, status);
    };
    run.stoppedBy =
        tellPlacement(placed, shown, run.invocation.quiet, run.streams, run.progress, run.tally, tellFailure);
}

void countDone(StackExtraction& run, std::uint64_t size) {
    ++run.tally.entriesDone;
    run.tally.bytesDone += size;
    run.progress.update(run.tally.entriesDone, run.tally.bytesDone);
}

PlacingProgress progressOf(StackExtraction& run) {
    return [&run](std::uint64_t written) { run.progress.update(run.tally.entriesDone, run.tally.bytesDone + written); };
}

using Winners = std::vector<const StackFile*>;

// The winners the filters take, by layer, each layer's in the order it holds them.
std::vector<Winners> chooseWinners(const LayerStack& stack, EntryFilter& filter) {
    std::vector<Winners> byLayer(stack.layers().size());
    for (const StackFile& file : stack.files()) {
        if (filter.active() && !filter.takes(file.name)) continue;
        byLayer[file.from.layer].push_back(&file);
    }
    for (std::size_t layer = 0; layer < byLayer.size(); ++layer) {
        const FileTree& tree = stack.layer(static_cast<std::uint32_t>(layer)).tree();
        std::sort(byLayer[layer].begin(), byLayer[layer].end(), [&tree](const StackFile* a, const StackFile* b) {
            return tree.node(a->from.node).first < tree.node(b->from.node).first;
        });
    }
    return byLayer;
}

std::uint64_t bytesOf(const Winners& winners) {
    std::uint64_t bytes = 0;
    for (const StackFile* file : winners) bytes += file->size;
    return bytes;
}

// The directory indices of an archive layer's winners.
std::vector<std::int32_t> entryIndices(const StackLayer& layer, const Winners& winners) {
    std::vector<std::int32_t> indices;
    indices.reserve(winners.size());
    for (const StackFile* file : winners)
        indices.push_back(static_cast<std::int32_t>(layer.tree().node(file->from.node).first));
    return indices;
}

// Each archive layer whose winners would unpack past the bound from shared
// or overlapping payloads is told, each with status 2; then, when none is,
// a destination without room for every winner.
bool refused(const LayerStack& stack, const std::vector<Winners>& byLayer, const Invocation& invocation,
             Reporter& reporter) {
    if (invocation.force) return false;
    bool anyRefused = false;
    std::uint64_t bytes = 0;
    for (std::uint32_t index = 0; index < byLayer.size(); ++index) {
        const StackLayer& layer = stack.layer(index);
        ArchiveOutput output{bytesOf(byLayer[index])};
        bytes += output.bytes;
        if (!layer.archive()) continue;
        const LoadedArchive& archive = *layer.archive();
        output.archiveBytes = archiveFileSize(archive.archiveStream);
        if (output.bytes > kMostTimesTheArchive * output.archiveBytes)
            output.payloadsReused =
                PayloadOverlaps(archive, output.archiveBytes, entryIndices(layer, byLayer[index])).bytesReused();
        if (const std::optional<std::string> refusal = reusedPayloadsRefusal(output)) {
            reporter.archiveError(layer.path(), *refusal);
            anyRefused = true;
        }
    }
    if (anyRefused) return true;
    const std::optional<std::string> refusal = roomRefusal(bytes, invocation);
    if (refusal) reporter.archiveError(kStackInLines, *refusal);
    return refusal.has_value();
}

void extractFromArchive(StackExtraction& run, const StackLayer& layer, const Winners& winners) {
    const LoadedArchive& archive = *layer.archive();
    const std::vector<std::int32_t> indices = entryIndices(layer, winners);
    ReadAhead ahead(archive.archiveStream, archive.entries.get(), entriesReadWhole(archive.entries.get(), indices),
                    ReadAheadLimits{threadsToUse(run.invocation)});
    const EntryReader reader(archive.archiveStream, ahead);
    for (std::size_t at = 0; at < winners.size() && !run.stopped(); ++at) {
        const DirectoryEntry& entry = archive.entries[indices[at]];
        const PlacedEntry placed =
            placeEntry(run.tree, reader, {winners[at]->name, indices[at], entry}, run.invocation.keepExisting,
                       progressOf(run));
        tellPlacement(run, {layer.path(), indices[at] + 1}, run.names.shown(winners[at]->name), placed);
        countDone(run, entry.size);
    }
    // Nothing more is taken: the entries read ahead are let go of now.
    if (run.stopped()) ahead.stop();
}

// A folder's file is copied as it is read, a chunk at a time.
PlacedEntry copyFolderFile(StackExtraction& run, const SideFile& source, const std::string& name) {
    std::string whyAbandoned;
    const PlacingProgress progress = progressOf(run);
    const FileContent content = [&](FileWriter& writer) {
        HostFileContent reading(source.hostPath);
        std::uint64_t copied = 0;
        for (;;) {
            const std::span<const unsigned char> chunk = reading.next();
            if (reading.failed()) {
                whyAbandoned = reading.failure();
                return false;
            }
            if (chunk.empty()) return true;
            if (!writer.write(chunk.data(), chunk.size())) return false;
            copied += chunk.size();
            progress(copied);
        }
    };
    return placeFile(run.tree, name, content, run.invocation.keepExisting, whyAbandoned);
}

void extractFromFolder(StackExtraction& run, const StackLayer& layer, const Winners& winners) {
    for (std::size_t at = 0; at < winners.size() && !run.stopped(); ++at) {
        const StackFile& file = *winners[at];
        const PlacedEntry placed = copyFolderFile(run, layer.folderFileAt(file.from.node), file.name);
        tellPlacement(run, {layer.path()}, run.names.shown(file.name), placed);
        countDone(run, file.size);
    }
}

void extractWinners(StackExtraction& run, const std::vector<Winners>& byLayer, const EntryFilter& filter) {
    for (const Winners& winners : byLayer) {
        run.chosenCount += winners.size();
        run.progressBytes += bytesOf(winners);
    }
    run.progress.start(run.chosenCount, run.progressBytes);
    for (std::uint32_t index = 0; index < byLayer.size() && !run.stopped(); ++index) {
        const StackLayer& layer = run.stack.layer(index);
        if (layer.kind() == LayerKind::archive) extractFromArchive(run, layer, byLayer[index]);
        else extractFromFolder(run, layer, byLayer[index]);
    }
    run.progress.clear();
    run.reporter.showProgressOn(nullptr);
    if (run.stopped())
        run.reporter.error(stopLine(kStackInLines, run.stoppedBy, run.chosenCount - run.tally.entriesDone),
                           ExitStatus::problem);
    filter.reportUnmatched(kStackInLines, run.reporter);
}

}  // namespace

ExitStatus extractStack(const Invocation& invocation, const EntryNames& names, CommandStreams streams,
                        Reporter& reporter) {
    // A name extraction refuses is no file written: a problem, as extract tells it.
    const std::optional<LayerStack> stack = openStack(invocation, names, reporter, ExitStatus::problem);
    if (!stack) return reporter.status();
    if (const auto under = layerUnderDestination(*stack, invocation)) {
        reporter.archiveError(under->layer->path(), under->refusal);
        return reporter.status();
    }
    EntryFilter filter(invocation);
    const std::vector<Winners> byLayer = chooseWinners(*stack, filter);
    if (refused(*stack, byLayer, invocation, reporter)) return reporter.status();
    const std::string destination = invocation.destination.value_or(".");
    OutputTree tree;
    const TreeResult opened = tree.open(destination, names.form());
    if (opened.outcome != TreeOutcome::done) {
        reporter.archiveError(kStackInLines,
                              pathInLine("cannot make the destination folder " + destination + ": " + opened.reason),
                              ExitStatus::problem);
        return reporter.status();
    }
    // A winner's name may lead to any layer's archive, not only its own.
    std::vector<platform::FileIdentity> archives;
    for (const auto& layer : stack->layers())
        if (layer->archive()) archives.push_back(layer->archive()->archiveStream.identity);
    tree.guardFiles(std::move(archives));
    ProgressLine progress(streams, showsProgress(invocation, streams));
    reporter.showProgressOn(&progress);
    StackExtraction run{invocation, names, *stack, tree, streams, reporter, progress, {}, 0, 0, {}};
    extractWinners(run, byLayer, filter);
    tellRemovedLeftovers(destination, tree.removedLeftovers(), invocation, reporter);
    if (!invocation.quiet) printClosingLine(streams.out, kStackInLines, run.tally);
    return reporter.status();
}
