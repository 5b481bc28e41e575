// Reading an entry for test, extract and cat, with what can go wrong put in
// the words of kdat's error lines. An entry small enough comes whole from
// the read-ahead; a larger one is read in chunks, so that kdat's memory does
// not grow with the entries' sizes.
//
// kdat's test, extract and cat rely on it for the same verdict and the same
// words on every path, whole or in chunks.
#pragma once

#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_stream.h"
#include "reading/entry_payload.h"
#include "reading/entry_stream.h"
#include "reading/read_ahead.h"

enum class ReadVerdict {
    sound,            // the entry's `size` bytes
    shortStream,      // a stream that ended before `size` bytes; what it gave came out
    failed,           // the payload is unusable; `reason` tells why
    notEnoughMemory,  // the machine, not the archive: memory ran out
    outputStopped,    // the sink asked to stop
};

struct EntryRead {
    ReadVerdict verdict = ReadVerdict::sound;
    std::string reason;  // for shortStream, failed and notEnoughMemory
};

// Checks that the payload of the entry at `index` lies within the file, then
// takes it from `ahead`, read and inflated.
EntryRead readEntry(ArchiveStream& archive, ReadAhead& ahead, std::int32_t index, const DirectoryEntry& entry,
                    EntryPayload& payload);

// The same for an entry read on its own, whole, with nothing read ahead:
// for callers that read many entries on threads of their own.
EntryRead readEntryWhole(ArchiveStream& archive, const DirectoryEntry& entry, EntryPayload& payload);

// The verdict, in the same words, on a payload readEntryPayload read whole;
// on a failure its buffers are released.
EntryRead judgeWholeRead(PayloadOutcome outcome, EntryPayload& payload, const DirectoryEntry& entry);

// Reads the entry at `index` into `sink`: taken whole from `ahead`, or, for
// an entry that readInChunks picks, in chunks on this thread. A failure
// found after the first chunk leaves what came before it with the sink.
EntryRead readEntryInto(ArchiveStream& archive, ReadAhead& ahead, std::int32_t index, const DirectoryEntry& entry,
                        const ChunkSink& sink);

// The same for an entry read on its own, with nothing read ahead of it.
EntryRead readEntryAloneInto(ArchiveStream& archive, const DirectoryEntry& entry, const ChunkSink& sink);

// A failed read when the archive does not hold the entry's whole payload,
// as far as its length last taken tells; sound otherwise.
EntryRead payloadWithinArchive(ArchiveStream& archive, const DirectoryEntry& entry);

// Reads in chunks of at most `chunkBytes` into `sink`, whatever the entry's size.
EntryRead streamEntry(ArchiveStream& archive, const DirectoryEntry& entry, const ChunkSink& sink,
                      std::size_t chunkBytes = kStreamChunkBytes);

// The verdict, in the same words, on an entry read in chunks, by
// streamEntryPayload or EntryChunks.
EntryRead streamVerdict(const StreamResult& result, const DirectoryEntry& entry);

// Of the entries at `indices`, those read whole: the plan to read ahead.
std::vector<std::int32_t> entriesReadWhole(const DirectoryEntry* entries, const std::vector<std::int32_t>& indices);

// Limits for reading ahead on -j's threads, or on every core.
ReadAheadLimits readAheadLimits(unsigned threads);
