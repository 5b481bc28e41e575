// Reading an entry for test, extract and cat, with what can go wrong put in
// the words of kdat's error lines.
//
// kdat's test, extract and cat rely on it for the same verdict and the same
// words on every path.
#pragma once

#include <optional>
#include <string>

#include "archive/archive_format.h"
#include "archive/archive_stream.h"
#include "extraction/entry_payload.h"
#include "extraction/read_ahead.h"

enum class ReadVerdict {
    sound,        // the payload holds the entry's `size` bytes
    shortStream,  // a stream that ended before `size` bytes; the payload holds what it gave
    failed,       // nothing usable; the payload's buffers are released
};

struct EntryRead {
    ReadVerdict verdict = ReadVerdict::sound;
    std::string reason;  // for shortStream and failed
};

// Checks that the payload of the entry at `index` lies within the file, then
// takes it from `ahead`, read and inflated.
EntryRead readEntry(ArchiveStream& archive, ReadAhead& ahead, std::int32_t index, const DirectoryEntry& entry,
                    EntryPayload& payload);

// The same for an entry read on its own, with nothing read ahead of it.
EntryRead readEntryAlone(ArchiveStream& archive, const DirectoryEntry& entry, EntryPayload& payload);

// Limits for reading ahead on -j's threads, or on every core.
ReadAheadLimits readAheadLimits(unsigned threads);
