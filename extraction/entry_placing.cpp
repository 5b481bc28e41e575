#include "extraction/entry_placing.h"

#include <optional>

#include "names/entry_path.h"
#include "names/name_safety.h"
#include "names/terminal_text.h"

std::string treeFailure(const TreeResult& result) {
    switch (result.outcome) {
    case TreeOutcome::linkInTheWay: return inTheWayRefusal(InTheWay::link, result.where);
    case TreeOutcome::notAFolder: return inTheWayRefusal(InTheWay::notAFolder, result.where);
    case TreeOutcome::notAFile: return inTheWayRefusal(InTheWay::notAFile, result.where);
    case TreeOutcome::theArchive: return "would replace the archive itself";
    case TreeOutcome::failed: return "cannot write " + terminalSafe(result.where) + ": " + result.reason;
    case TreeOutcome::done:
    case TreeOutcome::abandoned:
    case TreeOutcome::kept: break;
    }
    return {};
}

std::string whatStopped(platform::LastingRefusal refusal) {
    return refusal == platform::LastingRefusal::readOnly ? "finding the destination read-only"
                                                         : "the destination ran out of space";
}

namespace {

bool gaveBytes(const EntryRead& read) {
    return read.verdict == ReadVerdict::sound || read.verdict == ReadVerdict::shortStream;
}

// The entry's outcome: the tree's refusal of the file first, then a read
// that gave nothing to place, then a short stream, written as it inflated,
// as kdat-extract writes it.
PlacedEntry outcomeOf(EntryRead read, const TreeResult& written) {
    if (written.outcome != TreeOutcome::done && written.outcome != TreeOutcome::abandoned)
        return {Placement::failed, treeFailure(written), written.lasting, PlacementFault::place};
    switch (read.verdict) {
    case ReadVerdict::sound: return {};
    case ReadVerdict::shortStream:
        return {Placement::writtenShort, std::move(read.reason), {}, PlacementFault::payload};
    case ReadVerdict::notEnoughMemory: return {Placement::lackedMemory, std::move(read.reason)};
    case ReadVerdict::failed:
    case ReadVerdict::outputStopped: break;
    }
    return {Placement::failed, std::move(read.reason), {}, PlacementFault::payload};
}

// Why the entry cannot be written at its place: a refused name, or what
// the tree finds in the way; `kept` for a file that is to stay. Nothing
// when the place is ready for the file at `path`.
std::optional<PlacedEntry> placeNotReady(OutputTree& tree, std::string_view name,
                                         const platform::FileIdentity& archive, bool keepExisting, EntryPath& path) {
    if (auto refusal = nameRefusal(name)) return PlacedEntry{Placement::failed, *refusal, {}, PlacementFault::name};
    path = splitEntryPath(name);
    const TreeResult slot = tree.prepareFile(path.folders, path.leaf, archive, keepExisting);
    if (slot.outcome == TreeOutcome::kept) return PlacedEntry{Placement::kept, {}};
    if (slot.outcome != TreeOutcome::done)
        return PlacedEntry{Placement::failed, treeFailure(slot), slot.lasting, PlacementFault::place};
    return std::nullopt;
}

}  // namespace

// A whole entry is read before its file is made; one read in chunks is
// checked to lie within the archive first, then written as it is read.
PlacedEntry placeEntry(OutputTree& tree, const EntryReader& reader, const EntryToPlace& entry, bool keepExisting,
                       const PlacingProgress& progress) {
    EntryPath path;
    if (auto notReady = placeNotReady(tree, entry.name, reader.archive().identity, keepExisting, path)) return *notReady;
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

PlacedEntry placeFile(OutputTree& tree, std::string_view name, const FileContent& content, bool keepExisting,
                      const std::string& whyAbandoned) {
    EntryPath path;
    if (auto notReady = placeNotReady(tree, name, platform::FileIdentity{}, keepExisting, path)) return *notReady;
    const TreeResult written = tree.placeFile(path.leaf, content);
    if (written.outcome == TreeOutcome::abandoned) return {Placement::failed, whyAbandoned, {}, PlacementFault::payload};
    if (written.outcome != TreeOutcome::done)
        return {Placement::failed, treeFailure(written), written.lasting, PlacementFault::place};
    return {};
}
