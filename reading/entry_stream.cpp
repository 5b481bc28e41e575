#include "reading/entry_stream.h"
#include "reading/entry_payload.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>

namespace {

using Chunk = std::unique_ptr<unsigned char[]>;

// No more room than the payload needs: a small entry read this way takes little.
Chunk allocateChunk(std::size_t chunkBytes, std::uint64_t payloadLength) {
    const auto length = static_cast<std::size_t>(std::clamp<std::uint64_t>(payloadLength, 1, chunkBytes));
    return Chunk(new (std::nothrow) unsigned char[length]);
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

}  // namespace

// One entry on its way through: for a compressed one, the stream read so
// far and the bytes it has inflated to, of which no more than `size` are
// handed out; the rest is only counted, to tell a long stream from a
// corrupt one. `ending` is known once the last chunk is out.
struct EntryChunks::State {
    State(const ArchiveStream& source, const DirectoryEntry& record, std::size_t chunk)
        : archive(source), entry(record), chunkBytes(chunk) {}

    const ArchiveStream& archive;
    DirectoryEntry entry;
    std::size_t chunkBytes;
    Chunk packed;    // the stored bytes, or the stream read so far
    Chunk inflated;  // compressed entries only
    std::optional<Inflater> inflater;
    std::uint64_t streamRead = 0;
    std::uint64_t inflatedLength = 0;
    std::uint64_t produced = 0;
    std::optional<StreamOutcome> ending;

    bool nextStored(const unsigned char*& bytes, std::size_t& length);
    bool nextCompressed(const unsigned char*& bytes, std::size_t& length);
    bool refill();
    StreamOutcome endOfStream() const;
};

bool EntryChunks::State::nextStored(const unsigned char*& bytes, std::size_t& length) {
    if (produced >= entry.size) {
        ending = StreamOutcome::whole;
        return false;
    }
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(chunkBytes, entry.size - produced));
    if (!readArchiveBytes(archive, entry.offset + produced, packed.get(), wanted)) {
        ending = StreamOutcome::missingData;
        return false;
    }
    produced += wanted;
    bytes = packed.get();
    length = wanted;
    return true;
}

bool EntryChunks::State::refill() {
    z_stream& stream = inflater->stream();
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(chunkBytes, entry.packedSize - streamRead));
    if (!readArchiveBytes(archive, entry.offset + streamRead, packed.get(), length)) return false;
    streamRead += length;
    stream.next_in = packed.get();
    stream.avail_in = static_cast<uInt>(length);
    return true;
}

StreamOutcome EntryChunks::State::endOfStream() const {
    if (inflatedLength > entry.size) return StreamOutcome::longStream;
    if (inflatedLength < entry.size) return StreamOutcome::shortStream;
    return StreamOutcome::whole;
}

// Inflates until there are bytes to hand out or the stream ends; whole,
// short and long are told apart by the length it inflated to.
bool EntryChunks::State::nextCompressed(const unsigned char*& bytes, std::size_t& length) {
    z_stream& stream = inflater->stream();
    while (!ending) {
        const bool streamLeft = streamRead < entry.packedSize;
        if (stream.avail_in == 0 && streamLeft && !refill()) {
            ending = StreamOutcome::missingData;
            break;
        }
        stream.next_out = inflated.get();
        stream.avail_out = static_cast<uInt>(chunkBytes);
        const int result = inflate(&stream, Z_NO_FLUSH);
        const std::size_t inflatedNow = chunkBytes - stream.avail_out;
        const std::uint64_t room = entry.size - std::min<std::uint64_t>(inflatedLength, entry.size);
        const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(inflatedNow, room));
        inflatedLength += inflatedNow;
        const bool inputSpent = stream.avail_in == 0 && streamRead == entry.packedSize;
        // No more input, and room to spare or no progress: the stream is cut short.
        const bool wantsInput = result == Z_BUF_ERROR && !inputSpent && stream.avail_in == 0;
        if (result == Z_STREAM_END) ending = endOfStream();
        else if (result == Z_MEM_ERROR) ending = StreamOutcome::notEnoughMemory;
        else if (!wantsInput && (result != Z_OK || (inputSpent && stream.avail_out != 0))) ending = StreamOutcome::corrupt;
        if (taken > 0) {
            produced += taken;
            bytes = inflated.get();
            length = taken;
            return true;
        }
    }
    return false;
}

EntryChunks::EntryChunks(const ArchiveStream& archive, const DirectoryEntry& entry, std::size_t chunkBytes)
    : state_(std::make_unique<State>(archive, entry, std::clamp<std::size_t>(chunkBytes, 1, kStreamChunkBytes))) {
    State& state = *state_;
    if (!payloadInArchive(archive, entry)) {
        state.ending = StreamOutcome::missingData;
        return;
    }
    if (entry.packedSize == 0) {
        state.packed = allocateChunk(state.chunkBytes, entry.size);
        if (!state.packed) state.ending = StreamOutcome::notEnoughMemory;
        return;
    }
    state.packed = allocateChunk(state.chunkBytes, entry.packedSize);
    state.inflated = allocateChunk(state.chunkBytes, state.chunkBytes);
    state.inflater.emplace();
    if (!state.packed || !state.inflated || !state.inflater->started()) state.ending = StreamOutcome::notEnoughMemory;
}

EntryChunks::~EntryChunks() = default;

bool EntryChunks::next(const unsigned char*& bytes, std::size_t& length) {
    State& state = *state_;
    if (state.ending) return false;
    return state.entry.packedSize != 0 ? state.nextCompressed(bytes, length) : state.nextStored(bytes, length);
}

StreamResult EntryChunks::result() const {
    const State& state = *state_;
    return {state.ending.value_or(StreamOutcome::whole), state.produced, state.inflatedLength};
}

bool readInChunks(const DirectoryEntry& entry) {
    const std::uint64_t wholeRead = std::uint64_t{entry.packedSize} + entry.size;
    return wholeRead > kWholeReadLimit;
}
