// The verdict on one entry's read, in the words of kdat's error lines. Every
// way of reading an entry (whole, in chunks, from the read-ahead, a span of
// it in the mount) ends in one of these, so the same fault is told alike
// whichever way met it.
#pragma once

#include <string>

#include "archive/archive_format.h"
#include "archive/archive_stream.h"
#include "reading/entry_payload.h"
#include "reading/entry_stream.h"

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

// A failed read when the archive does not hold the entry's whole payload,
// as far as its length last taken tells; sound otherwise. Safe on several
// threads at once.
EntryRead payloadWithinArchive(const ArchiveStream& archive, const DirectoryEntry& entry);

// The verdict on a payload read whole (readEntryPayload, or the read-ahead);
// on a failure its buffers are released.
EntryRead judgeWholeRead(PayloadOutcome outcome, EntryPayload& payload, const DirectoryEntry& entry);

// The verdict on an entry read in chunks.
EntryRead streamVerdict(const StreamResult& result, const DirectoryEntry& entry);
