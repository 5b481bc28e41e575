#include "mounting/entry_span_reader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <unordered_map>

#include "reading/entry_reader.h"
#include "mounting/broken_entries.h"
#include "mounting/cursor_pool.h"
#include "mounting/decoded_cache.h"
#include "mounting/indexed_entry.h"
#include "mounting/diagnostic_counters.h"
#include "platform/file_stamp.h"

namespace {

// Enough for a few files read in order at once, each perhaps on two threads.
constexpr std::size_t kCursorsKept = 12;
// Each a thread inflating, and a ring: a few files read in order at once.
constexpr int kReadAheadsAtOnce = 3;

SpanRead brokenBy(const EntryRead& verdict) {
    return {SpanOutcome::entryBroken, 0, verdict.reason};
}

SpanRead copied(const unsigned char* bytes, std::uint64_t available, std::uint64_t offset, unsigned char* buffer,
                std::size_t length) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(length, available - offset));
    if (count > 0) std::memcpy(buffer, bytes + offset, count);
    return {SpanOutcome::read, count, {}};
}

}  // namespace

struct EntrySpanReader::State {
    State(const LoadedArchive& loaded, SpanReaderLimits readerLimits)
        : archive(loaded),
          limits(readerLimits),
          stamp(loaded.archiveStream.file.stamp()),
          cache(readerLimits.cacheBytes),
          cursors(kCursorsKept),
          aheadSlots(kReadAheadsAtOnce) {}

    const LoadedArchive& archive;
    SpanReaderLimits limits;
    platform::FileStamp stamp;
    std::atomic<bool> changed{false};
    // Held shared while bytes read ahead are handed over, and alone to mark the archive changed.
    std::shared_mutex handingOver;
    DecodedCache cache;
    CursorPool cursors;
    InflateAheadSlots aheadSlots;
    BrokenEntries broken;
    std::mutex indexedMutex;
    std::unordered_map<std::int32_t, std::unique_ptr<IndexedEntry>> indexed;

    bool archiveChanged();
    void handOver(const unsigned char* bytes, std::size_t length, const AheadBytes& use);
    SpanRead readEntry(std::int32_t index, std::uint64_t offset, unsigned char* buffer, std::size_t length);
    SpanRead readStored(const DirectoryEntry& entry, std::uint64_t offset, unsigned char* buffer, std::size_t length);
    SpanRead readWhole(std::int32_t index, std::uint64_t offset, unsigned char* buffer, std::size_t length);
    bool keepsWhole(const DirectoryEntry& entry) const;
    bool beyondArchive(const DirectoryEntry& entry) const;
    WholeEntry inflateWhole(std::int32_t index);
    void readStoredAhead(const DirectoryEntry& entry, const AheadBytes& use);
    IndexedEntry& indexedEntry(std::int32_t index);
};

// A look at the file before each read and after it; once changed, the
// archive stays changed for this reader, whatever the file does next: the
// directory it reads by is the old one.
bool EntrySpanReader::State::archiveChanged() {
    if (changed.load(std::memory_order_acquire)) return true;
    if (archive.archiveStream.file.stamp() == stamp) return false;
    changed.store(true, std::memory_order_release);
    return true;
}

// Whoever marks the archive changed waits for a hand-over under way, and
// then drops what the kernel was handed: nothing old is left there, and
// nothing read after the change is handed over.
void EntrySpanReader::State::handOver(const unsigned char* bytes, std::size_t length, const AheadBytes& use) {
    const std::shared_lock<std::shared_mutex> lock(handingOver);
    if (!archiveChanged()) use(bytes, length);
}

// The archive's length is the one stamped at the start, as every read
// checks that the stamp still holds.
SpanRead EntrySpanReader::State::readEntry(std::int32_t index, std::uint64_t offset, unsigned char* buffer,
                                           std::size_t length) {
    const DirectoryEntry& entry = archive.entries[index];
    if (beyondArchive(entry))
        return brokenBy(streamVerdict({StreamOutcome::missingData}, entry));
    if (std::optional<std::string> reason = broken.reasonFor(index)) return {SpanOutcome::entryBroken, 0, *reason};
    if (offset >= entry.size || length == 0) return {};
    if (entry.packedSize == 0) return readStored(entry, offset, buffer, length);
    if (keepsWhole(entry)) return readWhole(index, offset, buffer, length);
    return indexedEntry(index).read(offset, buffer, length);
}

// A stream far longer than its file would be held whole too: it is read
// through the index, which holds a few chunks of it at a time.
bool EntrySpanReader::State::keepsWhole(const DirectoryEntry& entry) const {
    return entry.packedSize != 0 && entry.size <= limits.wholeEntryLimit && entry.packedSize <= limits.wholeEntryLimit;
}

bool EntrySpanReader::State::beyondArchive(const DirectoryEntry& entry) const {
    return entry.offset + payloadLength(entry) > stamp.length;
}

SpanRead EntrySpanReader::State::readStored(const DirectoryEntry& entry, std::uint64_t offset, unsigned char* buffer,
                                            std::size_t length) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(length, entry.size - offset));
    if (!readArchiveBytes(archive.archiveStream, entry.offset + offset, buffer, count))
        return brokenBy(streamVerdict({StreamOutcome::missingData}, entry));
    return {SpanOutcome::read, count, {}};
}

SpanRead EntrySpanReader::State::readWhole(std::int32_t index, std::uint64_t offset, unsigned char* buffer,
                                           std::size_t length) {
    const WholeEntry whole = cache.get(index, [&] { return inflateWhole(index); });
    switch (whole.verdict.verdict) {
    case ReadVerdict::sound: break;
    case ReadVerdict::notEnoughMemory: return {SpanOutcome::notEnoughMemory, 0, {}};
    default: return brokenBy(whole.verdict);
    }
    return copied(whole.decoded->bytes.get(), whole.decoded->length, offset, buffer, length);
}

// Only a sound outcome is kept in the cache, so a fault is met again by
// whichever read comes next.
WholeEntry EntrySpanReader::State::inflateWhole(std::int32_t index) {
    const DirectoryEntry& entry = archive.entries[index];
    EntryPayload payload;
    WholeEntry inflated{nullptr, EntryReader(archive.archiveStream).whole(index, entry, payload)};
    if (inflated.verdict.verdict != ReadVerdict::sound) return inflated;
    diagnostics::countSpanBytesInflated(payload.length);
    inflated.decoded = std::make_shared<const DecodedEntry>(DecodedEntry{std::move(payload.bytes), payload.length});
    return inflated;
}

// An entry's index is made on its first read, and kept for the reader's life.
IndexedEntry& EntrySpanReader::State::indexedEntry(std::int32_t index) {
    const std::lock_guard<std::mutex> lock(indexedMutex);
    std::unique_ptr<IndexedEntry>& entry = indexed[index];
    if (!entry)
        entry = std::make_unique<IndexedEntry>(archive.archiveStream, archive.entries[index], index,
                                               limits.checkpointSpacing, cursors, aheadSlots, limits.readAheadBytes);
    return *entry;
}

EntrySpanReader::EntrySpanReader(const LoadedArchive& archive, SpanReaderLimits limits)
    : state_(std::make_unique<State>(archive, limits)) {}

EntrySpanReader::~EntrySpanReader() = default;

SpanRead EntrySpanReader::read(std::int32_t index, std::uint64_t offset, unsigned char* buffer, std::size_t length) {
    try {
        if (state_->archiveChanged()) return {SpanOutcome::archiveChanged, 0, {}};
        if (index < 0 || index >= state_->archive.entryCount) return {SpanOutcome::entryBroken, 0, "no such entry"};
        SpanRead read = state_->readEntry(index, offset, buffer, length);
        if (state_->archiveChanged()) return {SpanOutcome::archiveChanged, 0, {}};
        if (read.outcome == SpanOutcome::entryBroken) state_->broken.remember(index, read.reason);
        return read;
    } catch (const std::bad_alloc&) {
        return {SpanOutcome::notEnoughMemory, 0, {}};
    }
}

bool EntrySpanReader::keepsWhole(std::int32_t index) const {
    return index >= 0 && index < state_->archive.entryCount && state_->keepsWhole(state_->archive.entries[index]);
}

bool EntrySpanReader::readsAheadWhole(std::int32_t index) const {
    if (index < 0 || index >= state_->archive.entryCount) return false;
    const DirectoryEntry& entry = state_->archive.entries[index];
    return state_->keepsWhole(entry) || (entry.packedSize == 0 && entry.size <= state_->limits.wholeEntryLimit);
}

// A lack of memory here is no one's to tell: the real read meets its own.
// Nothing read after the archive changed is handed over, as the kernel
// would keep it for reads that must fail.
void EntrySpanReader::prefetch(std::int32_t index, const AheadBytes& use) {
    try {
        if (!readsAheadWhole(index) || state_->archiveChanged()) return;
        const DirectoryEntry& entry = state_->archive.entries[index];
        if (state_->beyondArchive(entry) || state_->broken.reasonFor(index)) return;
        if (entry.packedSize == 0) {
            if (use) state_->readStoredAhead(entry, use);
            return;
        }
        const WholeEntry whole = state_->cache.get(index, [&] { return state_->inflateWhole(index); });
        if (use && whole.decoded) state_->handOver(whole.decoded->bytes.get(), whole.decoded->length, use);
    } catch (const std::bad_alloc&) {
    }
}

void EntrySpanReader::State::readStoredAhead(const DirectoryEntry& entry, const AheadBytes& use) {
    const auto length = static_cast<std::size_t>(entry.size);
    const std::unique_ptr<unsigned char[]> bytes(new unsigned char[length > 0 ? length : 1]);
    const SpanRead read = readStored(entry, 0, bytes.get(), length);
    if (read.outcome == SpanOutcome::read) handOver(bytes.get(), read.length, use);
}

void EntrySpanReader::markChanged() {
    const std::unique_lock<std::shared_mutex> lock(state_->handingOver);
    state_->changed.store(true, std::memory_order_release);
}

bool EntrySpanReader::changed() const {
    return state_->archiveChanged();
}

std::uint64_t EntrySpanReader::cachedBytes() const {
    return state_->cache.heldBytes();
}

void EntrySpanReader::dropCache() {
    state_->cache.shrinkTo(0);
}
