#include "extraction/entry_placing.h"

#include <optional>

#include "reading/entry_reading.h"
#include "names/name_safety.h"
#include "names/entry_path.h"
#include "names/terminal_text.h"
#include "platform/current_folder.h"

std::string treeFailure(const TreeResult& result) {
    switch (result.outcome) {
    case TreeOutcome::done: break;
    case TreeOutcome::linkInTheWay: return "a symbolic link is in the way: " + terminalSafe(result.where);
    case TreeOutcome::notAFolder: return "not a folder in the way: " + terminalSafe(result.where);
    case TreeOutcome::notAFile: return "not a file in the way: " + terminalSafe(result.where);
    case TreeOutcome::theArchive: return "would replace the archive itself";
    case TreeOutcome::failed: return "cannot write " + terminalSafe(result.where) + ": " + result.reason;
    case TreeOutcome::abandoned: break;
    }
    return {};
}

namespace {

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

// A read that gave nothing to place, as the entry's outcome.
PlacedEntry unplaced(EntryRead read) {
    if (read.verdict == ReadVerdict::notEnoughMemory) return {Placement::lackedMemory, std::move(read.reason)};
    return failure(std::move(read.reason));
}

PlacedEntry placed(EntryRead read) {
    // Written as it inflated, as kdat-extract writes it.
    if (read.verdict == ReadVerdict::shortStream) return {Placement::writtenShort, std::move(read.reason)};
    return {};
}

PlacedEntry placeWhole(OutputTree& tree, ArchiveStream& archive, ReadAhead& ahead, const EntryToPlace& entry,
                       const EntryPath& path) {
    EntryPayload payload;
    EntryRead read = readEntry(archive, ahead, entry.index, entry.entry, payload);
    if (read.verdict != ReadVerdict::sound && read.verdict != ReadVerdict::shortStream) return unplaced(std::move(read));
    const TreeResult written = tree.placeFile(path.leaf, payload.bytes.get(), payload.length);
    if (written.outcome != TreeOutcome::done) return failure(treeFailure(written));
    return placed(std::move(read));
}

PlacedEntry placeInChunks(OutputTree& tree, ArchiveStream& archive, const EntryToPlace& entry, const EntryPath& path,
                          const PlacingProgress& progress) {
    // Checked before a file is made for it, as for a whole entry.
    EntryRead read = payloadWithinArchive(archive, entry.entry);
    if (read.verdict != ReadVerdict::sound) return unplaced(std::move(read));
    std::uint64_t bytesWritten = 0;
    const TreeResult written = tree.placeFile(path.leaf, [&](FileWriter& writer) {
        read = streamEntry(archive, entry.entry, [&](const unsigned char* bytes, std::size_t length) {
            if (!writer.write(bytes, length)) return false;
            bytesWritten += length;
            if (progress) progress(bytesWritten);
            return true;
        });
        return read.verdict == ReadVerdict::sound || read.verdict == ReadVerdict::shortStream;
    });
    if (written.outcome == TreeOutcome::abandoned) return unplaced(std::move(read));
    if (written.outcome != TreeOutcome::done) return failure(treeFailure(written));
    return placed(std::move(read));
}

}  // namespace

PlacedEntry placeEntry(OutputTree& tree, ArchiveStream& archive, ReadAhead& ahead, const EntryToPlace& entry,
                       bool keepExisting, const PlacingProgress& progress) {
    if (auto refusal = nameRefusal(entry.name)) return failure(*refusal);
    const EntryPath path = splitEntryPath(entry.name);
    if (auto notReady = prepareSlot(tree, path, archive.identity, keepExisting)) return *notReady;
    if (readInChunks(entry.entry)) return placeInChunks(tree, archive, entry, path, progress);
    return placeWhole(tree, archive, ahead, entry, path);
}
