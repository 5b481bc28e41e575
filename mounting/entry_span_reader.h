// Any span of an entry's file bytes, at any offset, for a mount that answers
// the kernel's reads in whatever order they come, from several threads at
// once.
//
// A stored entry is read in place. A compressed entry small enough is
// inflated whole on its first read and kept in a cache of decoded entries,
// bounded in bytes, least recently used out first. A larger compressed entry
// is never held whole: checkpoints (the inflater's state and window at points
// a few MiB apart) are recorded as its stream is first read, so that a
// sequential read inflates the stream once and a read anywhere costs at most
// the span between two checkpoints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "archive/loaded_archive.h"
#include "mounting/span_read.h"

struct SpanReaderLimits {
    // Decoded entries held whole, in bytes, least recently used out first.
    std::uint64_t cacheBytes = std::uint64_t{256} << 20;
    // Compressed entries of at most this `size` are inflated whole and cached.
    std::uint64_t wholeEntryLimit = std::uint64_t{4} << 20;
    // Bytes of a larger compressed entry's file between two checkpoints.
    std::uint64_t checkpointSpacing = std::uint64_t{4} << 20;
    // The ring of a larger compressed entry read in order, inflated ahead of
    // the reads on a thread of its own; none at 0.
    std::size_t readAheadBytes = std::size_t{4} << 20;
};

class EntrySpanReader {
public:
    // `archive` must stay open, its directory unchanged, for the reader's life.
    explicit EntrySpanReader(const LoadedArchive& archive, SpanReaderLimits limits = {});
    ~EntrySpanReader();
    EntrySpanReader(const EntrySpanReader&) = delete;
    EntrySpanReader& operator=(const EntrySpanReader&) = delete;

    // Up to `length` bytes of the file of the entry at `index`, from `offset`,
    // into `buffer`. Safe on any number of threads at once. The archive's
    // stamp is looked at before and after the bytes are read: bytes read
    // while the file changed may be of neither version, and a fault met
    // then is the change's, not the entry's.
    SpanRead read(std::int32_t index, std::uint64_t offset, unsigned char* buffer, std::size_t length);

    // The archive's file found changed by someone who looks at it otherwise
    // (by its path, its times): every read tells the change from now on, and
    // once this returns nothing more is handed over by `prefetch`.
    void markChanged();
    // Whether the archive's file has changed: found by a read, by
    // markChanged, or now, by its stamp.
    bool changed() const;

    // Whether reads of the entry at `index` inflate it whole into the cache.
    bool keepsWhole(std::int32_t index) const;

    // Whether the entry at `index` is read ahead whole: an entry kept whole,
    // or a stored one no larger than the entries kept whole.
    bool readsAheadWhole(std::int32_t index) const;

    // The bytes of an entry read ahead, valid while the call lasts.
    using AheadBytes = std::function<void(const unsigned char* bytes, std::size_t length)>;

    // The entry at `index` read ahead of its reads, when it is read ahead
    // whole: put into the cache when kept whole, and handed to `use` when
    // sound and the archive unchanged. A fault met here is not remembered:
    // the entry's first real read meets it again, and tells it.
    void prefetch(std::int32_t index, const AheadBytes& use = {});

    // Decoded bytes the cache holds now.
    std::uint64_t cachedBytes() const;
    // Lets go of the decoded entries held, and keeps none from now on.
    void dropCache();

private:
    struct State;
    std::unique_ptr<State> state_;
};
