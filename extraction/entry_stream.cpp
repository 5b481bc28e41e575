/*
 * Passes an entry's payload to a sink in bounded chunks. A payload with packedSize zero is stored
 * and copied chunk by chunk. Any other payload is read a chunk at a time into zlib and inflated
 * into a second chunk. refill, deliver and inflateToEnd share one Inflation record. Only bytes up
 * to the entry's size reach the sink; the rest are counted so that whole, short and long streams
 * can be told apart.
 */
#include "extraction/entry_stream.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <new>

namespace {

using Chunk = std::unique_ptr<unsigned char[]>;

// No more room than the payload needs: a small entry read this way takes little.
Chunk allocateChunk(std::size_t chunkBytes, std::uint64_t payloadLength) {
    // The clamp to at least 1 gives an empty payload a buffer too; a 10-byte payload read in
    // 4096-byte chunks takes 10 bytes.
    const auto length = static_cast<std::size_t>(std::clamp<std::uint64_t>(payloadLength, 1, chunkBytes));
    return Chunk(new (std::nothrow) unsigned char[length]);
}

StreamResult streamStored(const ArchiveStream& archive, const DirectoryEntry& entry, const ChunkSink& sink,
                          std::size_t chunkBytes) {
    const Chunk chunk = allocateChunk(chunkBytes, entry.size);
    if (!chunk) return {StreamOutcome::notEnoughMemory};
    StreamResult result;
    while (result.produced < entry.size) {
        // Each read takes at most a chunk: a size of 10 with chunks of 4 reads 4, 4, then 2.
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(chunkBytes, entry.size - result.produced));
        if (!readArchiveBytes(archive, entry.offset + result.produced, chunk.get(), length))
            return {StreamOutcome::missingData, result.produced};
        if (!sink(chunk.get(), length)) return {StreamOutcome::sinkStopped, result.produced};
        result.produced += length;
    }
    return result;
}

// zlib's inflater, ended however the reading ends.
class Inflater {
public:
    Inflater() { started_ = inflateInit(&stream_) == Z_OK; }
    ~Inflater() {
        if (started_) inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool started() const { return started_; }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool started_ = false;
};

// One compressed entry on its way through: the stream read so far, and the
// bytes it has inflated to, of which no more than `size` reach the sink.
struct Inflation {
    const ArchiveStream& archive;
    const DirectoryEntry& entry;
    const ChunkSink& sink;
    std::size_t chunkBytes;
    Chunk packed;
    Chunk inflated;
    std::uint64_t streamRead = 0;
    std::uint64_t inflatedLength = 0;
    std::uint64_t produced = 0;
};

bool refill(Inflation& run, z_stream& stream) {
    // Never reads past packedSize; zlib's input is pointed at exactly the bytes just read.
    const auto length =
        static_cast<std::size_t>(std::min<std::uint64_t>(run.chunkBytes, run.entry.packedSize - run.streamRead));
    if (!readArchiveBytes(run.archive, run.entry.offset + run.streamRead, run.packed.get(), length)) return false;
    run.streamRead += length;
    stream.next_in = run.packed.get();
    stream.avail_in = static_cast<uInt>(length);
    return true;
}

// Passes on what fits within the entry's size; the rest is only counted.
bool deliver(Inflation& run, std::size_t length) {
    // Room left before the size is reached, 0 once inflatedLength has passed it. With a size of
    // 100, 90 bytes counted and 30 new: room 10, taken 10, inflatedLength 120.
    const std::uint64_t room = run.entry.size - std::min<std::uint64_t>(run.inflatedLength, run.entry.size);
    const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(length, room));
    run.inflatedLength += length;
    if (taken == 0) return true;
    if (!run.sink(run.inflated.get(), taken)) return false;
    run.produced += taken;
    return true;
}

// Inflates until the stream ends; whole, short and long are told apart by the caller.
StreamOutcome inflateToEnd(Inflation& run, z_stream& stream) {
    for (;;) {
        const bool streamLeft = run.streamRead < run.entry.packedSize;
        if (stream.avail_in == 0 && streamLeft && !refill(run, stream)) return StreamOutcome::missingData;
        stream.next_out = run.inflated.get();
        stream.avail_out = static_cast<uInt>(run.chunkBytes);
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (!deliver(run, run.chunkBytes - stream.avail_out)) return StreamOutcome::sinkStopped;
        if (result == Z_STREAM_END) return StreamOutcome::whole;
        if (result == Z_MEM_ERROR) return StreamOutcome::notEnoughMemory;
        const bool inputSpent = stream.avail_in == 0 && run.streamRead == run.entry.packedSize;
        // No more input, and room to spare or no progress: the stream is cut short.
        if (result == Z_BUF_ERROR && !inputSpent && stream.avail_in == 0) continue;
        // Any other zlib error counts as corrupt. So does a stream that is all read, with output
        // room left and no end seen.
        if (result != Z_OK || (inputSpent && stream.avail_out != 0)) return StreamOutcome::corrupt;
    }
}

StreamResult streamCompressed(const ArchiveStream& archive, const DirectoryEntry& entry, const ChunkSink& sink,
                              std::size_t chunkBytes) {
    Inflation run{archive, entry, sink, chunkBytes, allocateChunk(chunkBytes, entry.packedSize),
                  allocateChunk(chunkBytes, chunkBytes)};
    Inflater inflater;
    // Allocation and zlib's setup fail alike as not enough memory.
    if (!run.packed || !run.inflated || !inflater.started()) return {StreamOutcome::notEnoughMemory};
    StreamOutcome outcome = inflateToEnd(run, inflater.stream());
    // Long and short are decided only for a whole stream; produced stays capped at the size while
    // inflatedLength keeps the true length.
    if (outcome == StreamOutcome::whole && run.inflatedLength > entry.size) outcome = StreamOutcome::longStream;
    if (outcome == StreamOutcome::whole && run.inflatedLength < entry.size) outcome = StreamOutcome::shortStream;
    return {outcome, run.produced, run.inflatedLength};
}

}  // namespace

bool readInChunks(const DirectoryEntry& entry) {
    // Summed in 64 bits so that the two sizes together cannot wrap.
    const std::uint64_t wholeRead = std::uint64_t{entry.packedSize} + entry.size;
    return wholeRead > kWholeReadLimit;
}

StreamResult streamEntryPayload(const ArchiveStream& archive, const DirectoryEntry& entry, const ChunkSink& sink,
                                std::size_t chunkBytes) {
    // A chunk size of zero becomes 1, and none exceeds kStreamChunkBytes.
    chunkBytes = std::clamp<std::size_t>(chunkBytes, 1, kStreamChunkBytes);
    return entry.packedSize != 0 ? streamCompressed(archive, entry, sink, chunkBytes)
                                 : streamStored(archive, entry, sink, chunkBytes);
}
