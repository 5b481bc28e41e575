// Reading one entry's payload whole and, for a compressed entry, inflating it,
// with the bare outcome and no words: the layer beneath the ways to read an
// entry (reading/entry_reader.h), which the read-ahead's workers run.
//
// kdat-extract reads here directly: its messages and the points where it
// stops are its own, and rely on the whole entry in one buffer, read by one
// positioned read, and on a failed allocation told apart from bad data.
// Everyone else reads through the front, which words these outcomes.
#pragma once

#include <cstdint>
#include <memory>

#include "archive/archive_format.h"
#include "archive/archive_stream.h"

// A payload buffer: allocated uninitialised, since it is filled by a read or
// by inflation before anything looks at it.
using PayloadBuffer = std::unique_ptr<unsigned char[]>;

// The buffers of one entry, taken in this order: for a stored entry `bytes`
// alone (its `size` bytes); for a compressed one `packed` (its `packedSize`
// bytes), then `bytes` (room for its `size` bytes). Once the stream has
// inflated, `packed` is released at once: payloads read ahead wait in memory
// for their turn, and only their bytes are still wanted.
struct EntryPayload {
    PayloadBuffer packed;      // the zlib stream of a compressed entry
    PayloadBuffer bytes;       // the file's bytes: the stored data, or the inflated stream
    std::uint32_t length = 0;  // of the file's bytes, once ready
};

enum class PayloadOutcome {
    ready,            // `bytes` holds the file's `length` bytes
    notEnoughMemory,  // a buffer, or the inflater's working memory, could not be had
    missingData,      // fewer bytes could be read than the payload's length
    badData,          // the stream is corrupt, or inflates to more than the entry's size
};

// True when the archive holds the entry's whole payload, as far as its
// length last taken tells (see archiveHolds). Checked before anything is
// opened for the entry.
bool payloadInArchive(const ArchiveStream& archive, const DirectoryEntry& entry);

// Takes the entry's buffers, reads its payload with one read and, when it is
// compressed, inflates it in one call into room for `size` bytes. On a
// failure the buffers taken so far stay in `payload`, for the caller to release.
// It changes nothing in `archive`, so several threads may read at once.
PayloadOutcome readEntryPayload(const ArchiveStream& archive, const DirectoryEntry& entry, EntryPayload& payload);
