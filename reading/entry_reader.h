// How to get an entry's bytes: the one way in for everything that reads
// entries. Each way ends in an EntryRead, whose verdict and words are the
// same whichever way met a fault (reading/read_verdicts.h).
//
//   EntryReader::whole  the file's bytes in one buffer
//   EntryReader::into   the file's bytes handed to a sink: in one piece when
//                       the entry is small enough to read whole, in chunks
//                       when it is not (readInChunks)
//   streamEntry         into a sink in chunks, whatever the entry's size
//   EntryChunks         chunks pulled one at a time, to read two entries in step
//
// An EntryReader made on a ReadAhead takes whole entries from it, read and
// inflated ahead on threads of their own, in the plan's order; one made on
// the archive alone reads each entry when it is asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_stream.h"
#include "reading/entry_payload.h"
#include "reading/entry_stream.h"
#include "reading/read_ahead.h"
#include "reading/read_verdicts.h"

class EntryReader {
public:
    // Each entry read on its own, on the asking thread.
    explicit EntryReader(const ArchiveStream& archive) : archive_(archive) {}
    // Whole entries taken from `ahead`, which must read this archive.
    EntryReader(const ArchiveStream& archive, ReadAhead& ahead) : archive_(archive), ahead_(&ahead) {}

    // The entry at `index` whole in `payload`: checks that its payload lies
    // within the archive, then reads and inflates it. `payload.length` bytes
    // are there for a sound read and for a short stream; on a failure the
    // buffers are released.
    EntryRead whole(std::int32_t index, const DirectoryEntry& entry, EntryPayload& payload) const;

    // The entry at `index` handed to `sink`, whole or in chunks as its size
    // asks. A failure found after the first chunk leaves what came before it
    // with the sink.
    EntryRead into(std::int32_t index, const DirectoryEntry& entry, const ChunkSink& sink) const;

    const ArchiveStream& archive() const { return archive_; }

private:
    const ArchiveStream& archive_;
    ReadAhead* ahead_ = nullptr;
};

// Reads in chunks of at most `chunkBytes` into `sink`, whatever the entry's
// size. Nothing reaches the sink when the payload lies past the archive's end.
EntryRead streamEntry(const ArchiveStream& archive, const DirectoryEntry& entry, const ChunkSink& sink,
                      std::size_t chunkBytes = kStreamChunkBytes);

// Of the entries at `indices`, those read whole: the plan to read ahead.
std::vector<std::int32_t> entriesReadWhole(const DirectoryEntry* entries, const std::vector<std::int32_t>& indices);

// Limits for reading ahead on -j's threads, or on every core.
ReadAheadLimits readAheadLimits(unsigned threads);
