/*
 * Keeps the run's one archive and an optional read-ahead over it. startReadingAhead replaces any
 * read-ahead with one over the planned indices, and takePayload takes from it while it runs, else
 * reads the entry from the archive stream now. Both closing paths, closeArchive and fatalStop,
 * stop the read-ahead before releasing the archive, so no thread reads an archive already
 * released.
 */
#include "kdat-extract/archive_record.h"

#include <cstdarg>
#include <cstdio>
#include <optional>
#include <utility>

#include "kdat-extract/process_end.h"
#include "reading/read_ahead.h"

ArchiveState archiveState;

namespace {

// Declared after archiveState, so that it is destroyed, and its threads
// joined, before the archive it reads.
std::optional<ReadAhead> readAhead;

}  // namespace

void closeArchive() {
    stopReadingAhead();
    releaseArchive(archiveState);
}

void startReadingAhead(std::vector<std::int32_t> planned) {
    // The old read-ahead's threads are joined before a new one is built on the same archive
    // stream.
    stopReadingAhead();
    readAhead.emplace(archiveState.archiveStream, archiveState.entries.get(), std::move(planned),
                      ReadAheadLimits{coresForReadingAhead()});
}

void stopReadingAhead() {
    readAhead.reset();
}

PayloadOutcome takePayload(std::int32_t index, EntryPayload& payload) {
    const DirectoryEntry& entry = archiveState.entries[index];
    if (readAhead) return readAhead->take(index, entry, payload);
    return readEntryPayload(archiveState.archiveStream, entry, payload);
}

void fatalStop(PayloadBuffer outputBuffer, PayloadBuffer inputBuffer) {
    stopReadingAhead();
    releaseArchive(archiveState);
    outputBuffer.reset();
    inputBuffer.reset();
    endProcess();
}

void reportAndStop(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    fatalStop();
}
