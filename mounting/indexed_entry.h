// A compressed entry too large to hold whole, read at any offset. Its index
// of checkpoints grows as reads first go past its end, each checkpoint a
// spacing's worth of file bytes after the one before, so that once the index
// reaches an offset, a read there inflates at most one spacing before its
// own bytes. The first pass through the stream is always one pass from its
// start: it sums the check value as it goes and verifies it at the end.
//
// Reads of one entry take turns on its lock; other entries are not held up.
// Once reads come in order, a read-ahead inflates on ahead of them, taking
// its turns on the same lock, and serves them from its ring without it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_stream.h"
#include "reading/read_verdicts.h"
#include "mounting/cursor_pool.h"
#include "mounting/inflate_ahead.h"
#include "mounting/span_read.h"
#include "mounting/stream_cursor.h"

class IndexedEntry {
public:
    IndexedEntry(const ArchiveStream& archive, const DirectoryEntry& entry, std::int32_t index,
                 std::uint64_t checkpointSpacing, CursorPool& cursors, InflateAheadSlots& aheadSlots,
                 std::size_t aheadBytes);

    // Up to `length` bytes from `offset`, below the entry's size. The read
    // that meets a fault, and every read after it, is broken.
    SpanRead read(std::uint64_t offset, unsigned char* buffer, std::size_t length);

private:
    struct Span {
        std::uint64_t offset;
        std::uint64_t end;  // never past the entry's size
        unsigned char* buffer;
    };

    SpanRead readLocked(const Span& span);
    std::optional<StreamResult> checkHeader();
    std::unique_ptr<StreamCursor> cursorFor(std::uint64_t offset, std::optional<StreamResult>& fault);
    std::optional<StreamResult> inflateInto(StreamCursor& cursor, const Span& span, bool& ended);
    void noteInflated(const StreamCursor& cursor, const unsigned char* bytes, std::size_t produced);
    void noteBoundary(StreamCursor& cursor);
    std::optional<StreamResult> streamEnded(const StreamCursor& cursor);
    std::optional<StreamResult> checkValueFault(const StreamCursor& cursor) const;
    SpanRead fail(const StreamResult& fault);
    bool servedAhead(const Span& span);
    std::shared_ptr<InflateAhead> followReads(const Span& span, const SpanRead& done);
    AheadFill fillAhead(std::shared_ptr<StreamCursor>& cursor, const Span& span);

    const ArchiveStream& archive_;
    DirectoryEntry entry_;
    std::int32_t index_;
    std::uint64_t spacing_;
    CursorPool& cursors_;
    InflateAheadSlots& aheadSlots_;
    std::size_t aheadBytes_;

    std::mutex mutex_;
    std::vector<StreamCheckpoint> checkpoints_;  // in stream order; the first stands after the header
    // File bytes inflated in one pass from the stream's start, and their check value.
    std::uint64_t frontier_ = 0;
    std::uint32_t adler_ = 1;
    bool endVerified_ = false;
    std::optional<SpanRead> broken_;
    std::uint64_t lastEnd_ = UINT64_MAX;  // where the last read not served ahead ended

    std::mutex aheadMutex_;
    // Last, so that it ends before the rest of the entry it reads is gone.
    std::shared_ptr<InflateAhead> ahead_;
};
