/*
 * Holds the process-wide archive and the two ways out: closeArchive for the normal end, and
 * fatalStop, which also releases the given buffers and ends the process.
 */
#include "console/archive_record.h"

#include <cstdarg>
#include <cstdio>

#include "console/process_end.h"

ArchiveState archiveState;

void closeArchive() {
    closeArchive(archiveState);
}

void fatalStop(PayloadBuffer outputBuffer, PayloadBuffer inputBuffer) {
    closeArchive(archiveState);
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
