#include "extraction/entry_placing.h"

#include <optional>

#include "extraction/entry_reading.h"
#include "names/name_safety.h"
#include "names/entry_path.h"
#include "names/terminal_text.h"
#include "platform/current_folder.h"

namespace {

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

PlacedEntry failure(std::string reason) {
    return {Placement::failed, std::move(reason)};
}

// The file's path below the destination, as the host writes paths.
std::string pathBelowDestination(const EntryPath& path) {
    std::string below;
    for (const std::string_view folder : path.folders) below.append(folder).push_back(platform::kFolderSeparator);
    return below.append(path.leaf);
}

// Where the entry goes must be a folder reached without links, and at its
// file's place nothing but a regular file other than the archive. Nothing
// when the place is ready; `kept` when a file there is to stay.
std::optional<PlacedEntry> prepareSlot(OutputTree& tree, const EntryPath& path,
                                       const platform::FileIdentity& archive, bool keepExisting) {
    const TreeResult reached = tree.reachFolder(path.folders);
    if (reached.outcome != TreeOutcome::done) return failure(treeFailure(reached));
    switch (tree.inspect(path.leaf, archive)) {
    case FileSlot::empty: break;
    case FileSlot::regularFile:
        if (keepExisting) return PlacedEntry{Placement::kept, {}};
        break;
    case FileSlot::link: return failure(treeFailure({TreeOutcome::linkInTheWay, pathBelowDestination(path), {}}));
    case FileSlot::notAFile: return failure(treeFailure({TreeOutcome::notAFile, pathBelowDestination(path), {}}));
    case FileSlot::theArchive: return failure(treeFailure({TreeOutcome::theArchive, {}, {}}));
    }
    return std::nullopt;
}

}  // namespace

PlacedEntry placeEntry(OutputTree& tree, ArchiveStream& archive, ReadAhead& ahead, const EntryToPlace& entry,
                       bool keepExisting) {
    if (auto refusal = nameRefusal(entry.name)) return failure(*refusal);
    const EntryPath path = splitEntryPath(entry.name);
    if (auto notReady = prepareSlot(tree, path, archive.identity, keepExisting)) return *notReady;
    EntryPayload payload;
    EntryRead read = readEntry(archive, ahead, entry.index, entry.entry, payload);
    if (read.verdict == ReadVerdict::failed) return failure(std::move(read.reason));
    const TreeResult placed = tree.placeFile(path.leaf, payload.bytes.get(), payload.length);
    if (placed.outcome != TreeOutcome::done) return failure(treeFailure(placed));
    // Written as it inflated, as kdat-extract writes it.
    if (read.verdict == ReadVerdict::shortStream) return {Placement::writtenShort, std::move(read.reason)};
    return {};
}
