#include "extraction/entry_placing.h"

#include <optional>

#include "names/entry_path.h"
#include "names/name_safety.h"
#include "names/terminal_text.h"
#include "platform/current_folder.h"

std::string treeFailure(const TreeResult& result) {
    switch (result.outcome) {
    case TreeOutcome::linkInTheWay: return inTheWayRefusal(InTheWay::link, result.where);
    case TreeOutcome::notAFolder: return inTheWayRefusal(InTheWay::notAFolder, result.where);
    case TreeOutcome::notAFile: return inTheWayRefusal(InTheWay::notAFile, result.where);
    case TreeOutcome::theArchive: return "would replace the archive itself";
    case TreeOutcome::failed: return "cannot write " + terminalSafe(result.where) + ": " + result.reason;
    case TreeOutcome::done:
    case TreeOutcome::abandoned: break;
    }
    return {};
}

namespace {

// The file's path below the destination, as the host writes paths.
std::string pathBelowDestination(const EntryPath& path) {
    std::string below;
    for (const std::string_view folder : path.folders) below.append(folder).push_back(platform::kFolderSeparator);
    return below.append(path.leaf);
}

// What stands at the file's place, as the tree's refusal of it; done when
// the file may go there.
TreeResult slotRefusal(FileSlot slot, const EntryPath& path) {
    switch (slot) {
    case FileSlot::link: return {TreeOutcome::linkInTheWay, pathBelowDestination(path), {}};
    case FileSlot::notAFile: return {TreeOutcome::notAFile, pathBelowDestination(path), {}};
    case FileSlot::theArchive: return {TreeOutcome::theArchive, {}, {}};
    case FileSlot::empty:
    case FileSlot::regularFile: break;
    }
    return {};
}

// Where the entry goes must be a folder reached without links, and at its
// file's place nothing but a regular file other than the archive. Nothing
// when the place is ready; `kept` when a file there is to stay.
std::optional<PlacedEntry> prepareSlot(OutputTree& tree, const EntryPath& path,
                                       const platform::FileIdentity& archive, bool keepExisting) {
    TreeResult refused = tree.reachFolder(path.folders);
    if (refused.outcome == TreeOutcome::done) {
        const FileSlot slot = tree.inspect(path.leaf, archive);
        if (slot == FileSlot::regularFile && keepExisting) return PlacedEntry{Placement::kept, {}};
        refused = slotRefusal(slot, path);
    }
    if (refused.outcome == TreeOutcome::done) return std::nullopt;
    return PlacedEntry{Placement::failed, treeFailure(refused)};
}

bool gaveBytes(const EntryRead& read) {
    return read.verdict == ReadVerdict::sound || read.verdict == ReadVerdict::shortStream;
}

// The entry's outcome: the tree's refusal of the file first, then a read
// that gave nothing to place, then a short stream, written as it inflated,
// as kdat-extract writes it.
PlacedEntry outcomeOf(EntryRead read, const TreeResult& written) {
    if (written.outcome != TreeOutcome::done && written.outcome != TreeOutcome::abandoned)
        return {Placement::failed, treeFailure(written)};
    switch (read.verdict) {
    case ReadVerdict::sound: return {};
    case ReadVerdict::shortStream: return {Placement::writtenShort, std::move(read.reason)};
    case ReadVerdict::notEnoughMemory: return {Placement::lackedMemory, std::move(read.reason)};
    case ReadVerdict::failed:
    case ReadVerdict::outputStopped: break;
    }
    return {Placement::failed, std::move(read.reason)};
}

// A whole entry is read before its file is made; one read in chunks is
// checked to lie within the archive first, then written as it is read.
PlacedEntry placeFileOf(OutputTree& tree, const EntryReader& reader, const EntryToPlace& entry,
                        const EntryPath& path, const PlacingProgress& progress) {
    const bool inChunks = readInChunks(entry.entry);
    EntryPayload payload;
    EntryRead read = inChunks ? payloadWithinArchive(reader.archive(), entry.entry)
                              : reader.whole(entry.index, entry.entry, payload);
    TreeResult written;
    if (gaveBytes(read) && !inChunks) written = tree.placeFile(path.leaf, payload.bytes.get(), payload.length);
    if (gaveBytes(read) && inChunks) {
        written = tree.placeFile(path.leaf, [&](FileWriter& writer) {
            std::uint64_t bytesWritten = 0;
            read = streamEntry(reader.archive(), entry.entry, [&](const unsigned char* bytes, std::size_t length) {
                if (!writer.write(bytes, length)) return false;
                bytesWritten += length;
                if (progress) progress(bytesWritten);
                return true;
            });
            return gaveBytes(read);
        });
    }
    return outcomeOf(std::move(read), written);
}

}  // namespace

PlacedEntry placeEntry(OutputTree& tree, const EntryReader& reader, const EntryToPlace& entry, bool keepExisting,
                       const PlacingProgress& progress) {
    if (auto refusal = nameRefusal(entry.name)) return {Placement::failed, *refusal};
    const EntryPath path = splitEntryPath(entry.name);
    if (auto notReady = prepareSlot(tree, path, reader.archive().identity, keepExisting)) return *notReady;
    return placeFileOf(tree, reader, entry, path, progress);
}
