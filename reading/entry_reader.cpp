/*
 * Gets an entry's bytes, whole or in chunks, and turns each outcome into an EntryRead through
 * judgeWholeRead or streamVerdict. A reader built on a ReadAhead takes whole payloads from it, and
 * one without reads them on the calling thread. into decides by readInChunks, so only the entries
 * in entriesReadWhole's plan go through whole.
 */
#include "reading/entry_reader.h"

EntryRead EntryReader::whole(std::int32_t index, const DirectoryEntry& entry, EntryPayload& payload) const {
    // Assigning a fresh payload frees any buffers left from an earlier read before new ones are
    // taken.
    payload = EntryPayload{};
    // A payload past the end is told as a short read would tell it, before
    // anything is taken from the read-ahead for it.
    PayloadOutcome outcome = PayloadOutcome::missingData;
    if (payloadInArchive(archive_, entry))
        outcome = ahead_ != nullptr ? ahead_->take(index, entry, payload) : readEntryPayload(archive_, entry, payload);
    return judgeWholeRead(outcome, payload, entry);
}

EntryRead EntryReader::into(std::int32_t index, const DirectoryEntry& entry, const ChunkSink& sink) const {
    if (readInChunks(entry)) return streamEntry(archive_, entry, sink);
    EntryPayload payload;
    EntryRead read = whole(index, entry, payload);
    // A short stream's bytes are still handed over; a zero length never calls the sink.
    const bool given = read.verdict == ReadVerdict::sound || read.verdict == ReadVerdict::shortStream;
    if (given && payload.length > 0 && !sink(payload.bytes.get(), payload.length)) read = {ReadVerdict::outputStopped, {}};
    return read;
}

EntryRead streamEntry(const ArchiveStream& archive, const DirectoryEntry& entry, const ChunkSink& sink,
                      std::size_t chunkBytes) {
    EntryChunks chunks(archive, entry, chunkBytes);
    const unsigned char* bytes = nullptr;
    std::size_t length = 0;
    // A sink returning false ends the read at once, with no further chunk pulled.
    while (chunks.next(bytes, length))
        if (!sink(bytes, length)) return {ReadVerdict::outputStopped, {}};
    return streamVerdict(chunks.result(), entry);
}

std::vector<std::int32_t> entriesReadWhole(const DirectoryEntry* entries, const std::vector<std::int32_t>& indices) {
    std::vector<std::int32_t> whole;
    whole.reserve(indices.size());
    for (const std::int32_t index : indices)
        if (!readInChunks(entries[index])) whole.push_back(index);
    return whole;
}

ReadAheadLimits readAheadLimits(unsigned threads) {
    // A count of 0 defers to coresForReadingAhead.
    return ReadAheadLimits{threads != 0 ? threads : coresForReadingAhead()};
}
