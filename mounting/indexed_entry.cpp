#include "mounting/indexed_entry.h"

#include <zlib.h>

#include <algorithm>
#include <utility>

IndexedEntry::IndexedEntry(const ArchiveStream& archive, const DirectoryEntry& entry, std::int32_t index,
                           std::uint64_t checkpointSpacing, CursorPool& cursors, InflateAheadSlots& aheadSlots,
                           std::size_t aheadBytes)
    : archive_(archive),
      entry_(entry),
      index_(index),
      spacing_(std::max<std::uint64_t>(checkpointSpacing, 1)),
      cursors_(cursors),
      aheadSlots_(aheadSlots),
      aheadBytes_(aheadBytes) {}

SpanRead IndexedEntry::read(std::uint64_t offset, unsigned char* buffer, std::size_t length) {
    const std::uint64_t end = offset + std::min<std::uint64_t>(length, entry_.size - offset);
    const Span span{offset, end, buffer};
    if (servedAhead(span)) return {SpanOutcome::read, static_cast<std::size_t>(end - offset), {}};
    // Ended, and waited for, only once the lock it takes turns on is free.
    std::shared_ptr<InflateAhead> retired;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (broken_) return *broken_;
    const SpanRead done = readLocked(span);
    retired = followReads(span, done);
    return done;
}

bool IndexedEntry::servedAhead(const Span& span) {
    std::shared_ptr<InflateAhead> ahead;
    {
        const std::lock_guard<std::mutex> lock(aheadMutex_);
        ahead = ahead_;
    }
    return ahead && ahead->copy(span.offset, span.end, span.buffer);
}

// A read that follows the one before it (of those the read-ahead did not
// serve) starts a read-ahead from its end, when a slot is free, in place of
// the one before. Any other read leaves the read-ahead as it is: a reader
// elsewhere in the entry, or a request that came late, does not end the run
// of one reading in order, and a read-ahead no read comes for ends by itself.
std::shared_ptr<InflateAhead> IndexedEntry::followReads(const Span& span, const SpanRead& done) {
    const bool inOrder = span.offset == lastEnd_;
    lastEnd_ = span.end;
    if (!inOrder || done.outcome != SpanOutcome::read || span.end >= entry_.size || aheadBytes_ == 0) return nullptr;
    auto fill = [this, cursor = std::shared_ptr<StreamCursor>()](std::uint64_t at, unsigned char* into,
                                                                 std::size_t room) mutable {
        const std::lock_guard<std::mutex> lock(mutex_);
        return fillAhead(cursor, {at, at + std::min<std::uint64_t>(room, entry_.size - at), into});
    };
    auto started = std::make_shared<InflateAhead>(span.end, entry_.size, aheadBytes_, aheadSlots_, std::move(fill));
    if (!started->started()) started.reset();
    const std::lock_guard<std::mutex> lock(aheadMutex_);
    std::shared_ptr<InflateAhead> retired = std::move(ahead_);
    ahead_ = std::move(started);
    return retired;
}

// One turn of the read-ahead, on its own cursor. A fault in the deflate data
// only ends the read-ahead: the read that comes for those bytes meets it
// itself, as it would without one. A fault at the stream's end is the
// entry's at once, as the ring never serves the read that reaches the end
// unless the stream checked out whole.
AheadFill IndexedEntry::fillAhead(std::shared_ptr<StreamCursor>& cursor, const Span& span) {
    if (broken_) return {};
    std::optional<StreamResult> fault;
    if (!cursor) cursor = cursorFor(span.offset, fault);
    if (!cursor) return {};
    bool ended = false;
    fault = inflateInto(*cursor, span, ended);
    const std::uint64_t reached = std::clamp(cursor->out(), span.offset, span.end);
    const auto produced = static_cast<std::size_t>(reached - span.offset);
    if (fault) {
        if (ended) fail(*fault);
        cursor.reset();
        return {produced, false, false};
    }
    const bool atEnd = span.end == entry_.size;
    if (atEnd) cursor.reset();
    return {produced, !atEnd, atEnd && endVerified_};
}

SpanRead IndexedEntry::readLocked(const Span& span) {
    if (checkpoints_.empty()) {
        if (const std::optional<StreamResult> fault = checkHeader()) return fail(*fault);
    }
    const SpanRead done{SpanOutcome::read, static_cast<std::size_t>(span.end - span.offset), {}};
    // Two threads reading a file in order may come for their spans in the
    // wrong order; the span skipped for the later one is still at hand.
    const bool endKnown = span.end < entry_.size || endVerified_;
    if (endKnown && cursors_.copyRecent(index_, span.offset, done.length, span.buffer)) return done;
    std::optional<StreamResult> fault;
    std::unique_ptr<StreamCursor> cursor = cursorFor(span.offset, fault);
    if (fault) return fail(*fault);
    if (!cursor) return {SpanOutcome::notEnoughMemory, 0, {}};
    bool ended = false;
    fault = inflateInto(*cursor, span, ended);
    if (fault) return fail(*fault);
    // A cursor at the stream's end has nothing more to give.
    if (!ended) cursors_.give(index_, std::move(cursor));
    return done;
}

std::optional<StreamResult> IndexedEntry::checkHeader() {
    unsigned char header[kStreamHeaderBytes] = {};
    if (entry_.packedSize < kStreamHeaderBytes) return StreamResult{StreamOutcome::corrupt};
    if (!readArchiveBytes(archive_, entry_.offset, header, sizeof header))
        return StreamResult{StreamOutcome::missingData};
    if (!usableStreamHeader(header)) return StreamResult{StreamOutcome::corrupt};
    StreamCheckpoint start;
    start.in = kStreamHeaderBytes;
    checkpoints_.push_back(std::move(start));
    return std::nullopt;
}

// The idle cursor nearest before `offset`, unless a checkpoint stands nearer;
// then a cursor set down there.
std::unique_ptr<StreamCursor> IndexedEntry::cursorFor(std::uint64_t offset, std::optional<StreamResult>& fault) {
    const auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), offset,
                                        [](std::uint64_t at, const StreamCheckpoint& point) { return at < point.out; });
    const StreamCheckpoint& nearest = *std::prev(after);
    if (std::unique_ptr<StreamCursor> standing = cursors_.take(index_, nearest.out, offset)) return standing;
    auto cursor = std::make_unique<StreamCursor>(archive_, entry_);
    if (!cursor->started()) return nullptr;
    switch (cursor->resumeAt(nearest)) {
    case StreamStep::inflated: return cursor;
    case StreamStep::missingData: fault = StreamResult{StreamOutcome::missingData}; break;
    case StreamStep::notEnoughMemory: return nullptr;
    default: fault = StreamResult{StreamOutcome::corrupt}; break;
    }
    return nullptr;
}

// Inflates up to the span's start among the cursor's recent bytes, then the
// span into its buffer. A span that reaches the entry's size goes on to the
// stream's end, the first time, to find a stream longer than the entry or a
// wrong check value.
std::optional<StreamResult> IndexedEntry::inflateInto(StreamCursor& cursor, const Span& span, bool& ended) {
    while (cursor.out() < span.end || (span.end == entry_.size && !endVerified_)) {
        const std::uint64_t at = cursor.out();
        std::size_t recentRoom = 0;
        unsigned char* into = cursor.recentRoom(recentRoom);
        std::uint64_t room = recentRoom;
        if (at < span.offset) room = std::min(room, span.offset - at);
        else if (at < span.end) {
            into = span.buffer + (at - span.offset);
            room = span.end - at;
        }
        std::size_t produced = 0;
        const StreamStep step =
            cursor.step(into, static_cast<std::size_t>(std::min<std::uint64_t>(room, SIZE_MAX)), produced);
        noteInflated(cursor, into, produced);
        switch (step) {
        case StreamStep::inflated: noteBoundary(cursor); break;
        case StreamStep::ended: ended = true; return streamEnded(cursor);
        case StreamStep::corrupt: return StreamResult{StreamOutcome::corrupt};
        case StreamStep::missingData: return StreamResult{StreamOutcome::missingData};
        case StreamStep::notEnoughMemory: return StreamResult{StreamOutcome::notEnoughMemory};
        }
    }
    return std::nullopt;
}

// Bytes past the frontier extend the one pass from the start: they join the check value.
void IndexedEntry::noteInflated(const StreamCursor& cursor, const unsigned char* bytes, std::size_t produced) {
    const std::uint64_t before = cursor.out() - produced;
    if (cursor.out() <= frontier_) return;
    const std::uint64_t fresh = cursor.out() - frontier_;
    adler_ = static_cast<std::uint32_t>(adler32_z(adler_, bytes + (frontier_ - before), static_cast<z_size_t>(fresh)));
    frontier_ = cursor.out();
}

void IndexedEntry::noteBoundary(StreamCursor& cursor) {
    if (!cursor.atBlockBoundary() || cursor.out() != frontier_) return;
    if (cursor.out() < checkpoints_.back().out + spacing_) return;
    StreamCheckpoint point;
    cursor.markCheckpoint(point);
    checkpoints_.push_back(std::move(point));
}

// The stream's check value, which the first pass has summed whole by now
// (every cursor reaching the end passed the frontier on its way), then its
// length against the entry's size: a wrong check value makes the stream
// corrupt whatever its length, as zlib's own reading finds.
std::optional<StreamResult> IndexedEntry::streamEnded(const StreamCursor& cursor) {
    const std::uint64_t length = cursor.out();
    if (!endVerified_) {
        if (std::optional<StreamResult> fault = checkValueFault(cursor)) return fault;
        endVerified_ = true;
    }
    if (length < entry_.size) return StreamResult{StreamOutcome::shortStream, length};
    if (length > entry_.size) return StreamResult{StreamOutcome::longStream, entry_.size, length};
    return std::nullopt;
}

std::optional<StreamResult> IndexedEntry::checkValueFault(const StreamCursor& cursor) const {
    unsigned char trailer[4] = {};
    const std::uint64_t at = cursor.streamEnd();
    if (at + sizeof trailer > entry_.packedSize) return StreamResult{StreamOutcome::corrupt};
    if (!readArchiveBytes(archive_, entry_.offset + at, trailer, sizeof trailer))
        return StreamResult{StreamOutcome::missingData};
    const std::uint32_t expected =
        std::uint32_t{trailer[0]} << 24 | std::uint32_t{trailer[1]} << 16 | std::uint32_t{trailer[2]} << 8 | trailer[3];
    if (expected != adler_ || frontier_ != cursor.out()) return StreamResult{StreamOutcome::corrupt};
    return std::nullopt;
}

// A fault of the archive stays with the entry; the machine's lack of memory may pass.
SpanRead IndexedEntry::fail(const StreamResult& fault) {
    const EntryRead verdict = streamVerdict(fault, entry_);
    if (verdict.verdict == ReadVerdict::notEnoughMemory) return {SpanOutcome::notEnoughMemory, 0, {}};
    broken_ = SpanRead{SpanOutcome::entryBroken, 0, verdict.reason};
    return *broken_;
}
