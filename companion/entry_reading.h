// Reading an entry for test, extract and cat, with what can go wrong put in
// the words of kdat's error lines.
#pragma once

#include <optional>
#include <string>

#include "archive/archive_format.h"
#include "archive/archive_stream.h"
#include "extraction/entry_payload.h"

enum class ReadVerdict {
    sound,        // the payload holds the entry's `size` bytes
    shortStream,  // a stream that ended before `size` bytes; the payload holds what it gave
    failed,       // nothing usable; the payload's buffers are released
};

struct EntryRead {
    ReadVerdict verdict = ReadVerdict::sound;
    std::string reason;  // for shortStream and failed
};

// Checks that the payload lies within the file, reads it and inflates it.
EntryRead readEntry(ArchiveStream& archive, const DirectoryEntry& entry, EntryPayload& payload);

// Why an entry of that name cannot be written beneath a destination;
// nothing for a name that can.
std::optional<std::string> nameRefusal(std::string_view name);
