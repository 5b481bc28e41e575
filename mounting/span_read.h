// What a read of a span of an entry's file bytes gives: the span reader's
// answer, and that of each of its parts.
#pragma once

#include <cstddef>
#include <string>

enum class SpanOutcome {
    read,             // `length` bytes: fewer only at the entry's end, none past it
    entryBroken,      // the entry cannot give its bytes; `reason` tells why
    archiveChanged,   // the archive's length or modification time differs from the mount's
    notEnoughMemory,  // the machine, not the archive
};

struct SpanRead {
    SpanOutcome outcome = SpanOutcome::read;
    std::size_t length = 0;  // bytes written to the buffer
    std::string reason;      // for entryBroken, in the words of kdat's error lines
};
