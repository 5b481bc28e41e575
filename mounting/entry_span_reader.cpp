// A plain reader: each span is cut from the entry read whole, afresh on every
// call. It keeps nothing, so it holds no cache; a reader with checkpoints and a
// cache of decoded entries takes its place behind the same interface.
#include "mounting/entry_span_reader.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>

#include "extraction/entry_reading.h"

struct EntrySpanReader::State {
    const LoadedArchive& archive;
    std::optional<std::uint64_t> mountedLength;
    // The stream's remembered length is the one thing a read changes in it.
    std::mutex streamInUse;
};

EntrySpanReader::EntrySpanReader(const LoadedArchive& archive, SpanReaderLimits)
    : state_(std::make_unique<State>(archive, archive.archiveStream.file.length())) {}

EntrySpanReader::~EntrySpanReader() = default;

SpanRead EntrySpanReader::read(std::int32_t index, std::uint64_t offset, unsigned char* buffer, std::size_t length) {
    State& state = *state_;
    if (state.archive.archiveStream.file.length() != state.mountedLength) return {SpanOutcome::archiveChanged, 0, {}};
    const DirectoryEntry& entry = state.archive.entries[index];
    if (offset >= entry.size || length == 0) return {};
    EntryPayload payload;
    EntryRead read;
    {
        const std::lock_guard<std::mutex> lock(state.streamInUse);
        read = readEntryWhole(const_cast<ArchiveStream&>(state.archive.archiveStream), entry, payload);
    }
    if (read.verdict == ReadVerdict::notEnoughMemory) return {SpanOutcome::notEnoughMemory, 0, {}};
    if (read.verdict != ReadVerdict::sound) return {SpanOutcome::entryBroken, 0, read.reason};
    const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(length, payload.length - offset));
    std::memcpy(buffer, payload.bytes.get() + offset, taken);
    return {SpanOutcome::read, taken, {}};
}

std::uint64_t EntrySpanReader::cachedBytes() const {
    return 0;
}
