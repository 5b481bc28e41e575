/*
 * Puts every way of reading an entry into one EntryRead. judgeWholeRead maps PayloadOutcome for
 * whole reads and streamVerdict maps StreamOutcome for chunked ones, with shared message strings
 * so that a fault reads alike on either path. The readers check that the payload lies in the
 * archive before anything is read or taken from a read-ahead. Then they read whole or, when
 * readInChunks picks the entry, stream it, and a failed whole read releases its buffers.
 */
#include "reading/entry_reading.h"

#include "reading/stream_measure.h"

namespace {

constexpr char kPastTheEnd[] = "payload reaches past the end of the file";
constexpr char kNotEnoughMemory[] = "not enough memory";
constexpr char kCorrupt[] = "compressed data is corrupt";

// For example, inflatedTo(90, "fewer", 100) gives "inflates to 90 bytes, fewer than its size of
// 100".
std::string inflatedTo(std::uint64_t length, std::string_view comparison, std::uint32_t size) {
    return "inflates to " + std::to_string(length) + " bytes, " + std::string(comparison) + " than its size of " +
           std::to_string(size);
}

EntryRead lackOfMemory() {
    return {ReadVerdict::notEnoughMemory, kNotEnoughMemory};
}

// The whole inflation refused the stream; measuring it tells a corrupt
// stream from one longer than the entry says.
EntryRead whyStreamFailed(const EntryPayload& payload, const DirectoryEntry& entry) {
    // Only a stream measured to its end and longer than `size` is worded as too long; a refusal
    // for any other reason is called corrupt.
    const StreamMeasure measure = measureZlibStream(payload.packed.get(), entry.packedSize);
    if (measure.outOfMemory) return lackOfMemory();
    if (measure.complete && measure.inflatedLength > entry.size)
        return {ReadVerdict::failed, inflatedTo(measure.inflatedLength, "more", entry.size)};
    return {ReadVerdict::failed, kCorrupt};
}

EntryRead released(EntryPayload& payload, EntryRead read) {
    payload.bytes.reset();
    payload.packed.reset();
    return read;
}

}  // namespace

EntryRead streamVerdict(const StreamResult& result, const DirectoryEntry& entry) {
    switch (result.outcome) {
    // Falls through to the default, sound EntryRead at the end.
    case StreamOutcome::whole: break;
    case StreamOutcome::shortStream:
        return {ReadVerdict::shortStream, inflatedTo(result.produced, "fewer", entry.size)};
    case StreamOutcome::longStream:
        return {ReadVerdict::failed, inflatedTo(result.inflatedLength, "more", entry.size)};
    case StreamOutcome::corrupt: return {ReadVerdict::failed, kCorrupt};
    case StreamOutcome::missingData: return {ReadVerdict::failed, kPastTheEnd};
    case StreamOutcome::notEnoughMemory: return lackOfMemory();
    case StreamOutcome::sinkStopped: return {ReadVerdict::outputStopped, {}};
    }
    return {};
}

namespace {

// A whole payload goes to the sink in one piece.
EntryRead handOver(const EntryRead& read, const EntryPayload& payload, const ChunkSink& sink) {
    // Failures come back untouched, and nothing reaches the sink.
    if (read.verdict != ReadVerdict::sound && read.verdict != ReadVerdict::shortStream) return read;
    if (payload.length > 0 && !sink(payload.bytes.get(), payload.length)) return {ReadVerdict::outputStopped, {}};
    return read;
}

}  // namespace

EntryRead judgeWholeRead(PayloadOutcome outcome, EntryPayload& payload, const DirectoryEntry& entry) {
    switch (outcome) {
    case PayloadOutcome::ready: break;
    case PayloadOutcome::notEnoughMemory: return released(payload, lackOfMemory());
    case PayloadOutcome::missingData: return released(payload, {ReadVerdict::failed, kPastTheEnd});
    // whyStreamFailed runs as the argument, before released frees `packed`, which it still needs
    // to measure.
    case PayloadOutcome::badData: return released(payload, whyStreamFailed(payload, entry));
    }
    // A ready payload of length 90 for a size of 100 gives shortStream, and its buffers are kept
    // so that those 90 bytes can still be handed on.
    if (payload.length < entry.size) return {ReadVerdict::shortStream, inflatedTo(payload.length, "fewer", entry.size)};
    return {};
}

EntryRead readEntry(ArchiveStream& archive, ReadAhead& ahead, std::int32_t index, const DirectoryEntry& entry,
                    EntryPayload& payload) {
    // Checked first, so nothing is taken from the read-ahead for a payload past the end.
    if (!payloadInArchive(archive, entry)) return released(payload, {ReadVerdict::failed, kPastTheEnd});
    return judgeWholeRead(ahead.take(index, entry, payload), payload, entry);
}

EntryRead readEntryWhole(ArchiveStream& archive, const DirectoryEntry& entry, EntryPayload& payload) {
    if (!payloadInArchive(archive, entry)) return released(payload, {ReadVerdict::failed, kPastTheEnd});
    return judgeWholeRead(readEntryPayload(archive, entry, payload), payload, entry);
}

EntryRead payloadWithinArchive(ArchiveStream& archive, const DirectoryEntry& entry) {
    if (!payloadInArchive(archive, entry)) return {ReadVerdict::failed, kPastTheEnd};
    return {};
}

EntryRead streamEntry(ArchiveStream& archive, const DirectoryEntry& entry, const ChunkSink& sink,
                      std::size_t chunkBytes) {
    // Only a sound bounds check lets streaming start.
    if (EntryRead within = payloadWithinArchive(archive, entry); within.verdict != ReadVerdict::sound) return within;
    return streamVerdict(streamEntryPayload(archive, entry, sink, chunkBytes), entry);
}

EntryRead readEntryInto(ArchiveStream& archive, ReadAhead& ahead, std::int32_t index, const DirectoryEntry& entry,
                        const ChunkSink& sink) {
    if (readInChunks(entry)) return streamEntry(archive, entry, sink);
    EntryPayload payload;
    const EntryRead read = readEntry(archive, ahead, index, entry, payload);
    return handOver(read, payload, sink);
}

EntryRead readEntryAloneInto(ArchiveStream& archive, const DirectoryEntry& entry, const ChunkSink& sink) {
    if (readInChunks(entry)) return streamEntry(archive, entry, sink);
    // The plan of one entry, as the only record of a table of its own.
    ReadAhead ahead(archive, &entry, {0}, ReadAheadLimits{});
    return readEntryInto(archive, ahead, 0, entry, sink);
}

std::vector<std::int32_t> entriesReadWhole(const DirectoryEntry* entries, const std::vector<std::int32_t>& indices) {
    std::vector<std::int32_t> whole;
    whole.reserve(indices.size());
    for (const std::int32_t index : indices)
        if (!readInChunks(entries[index])) whole.push_back(index);
    return whole;
}

ReadAheadLimits readAheadLimits(unsigned threads) {
    return ReadAheadLimits{threads != 0 ? threads : coresForReadingAhead()};
}
