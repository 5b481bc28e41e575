/*
 * Prints the loading line, opens the archive, and turns each way the opening can fail into its
 * message and the end of the run.
 */
#include "kdat-extract/loading.h"

#include <cstdio>

#include "archive/open_archive.h"
#include "kdat-extract/archive_record.h"
#include "kdat-extract/messages.h"

void loadArchive() {
    const char* path = archiveState.archivePath;
    std::printf(kLoadingFile, path);
    switch (openArchive(archiveState, path)) {
    case ArchiveOpening::opened: return;
    case ArchiveOpening::cannotOpen: reportAndStop(kUnableToOpen, path);
    // kdat-extract has one message for every file that is no archive.
    case ArchiveOpening::emptyFile:
    case ArchiveOpening::shorterThanHeader:
    case ArchiveOpening::notDatFile: reportAndStop(kNotDatFile, path);
    case ArchiveOpening::incomplete: reportAndStop(kIncompleteFile, path);
    case ArchiveOpening::notEnoughMemory: reportAndStop(kNotEnoughMemory, path);
    }
    // Reached only for a result outside the listed cases, treated as an open failure.
    reportAndStop(kUnableToOpen, path);
}

void refuseArchivePath(const char* path) {
    // The loading line comes first, so a refused path reads like any other failure to open.
    std::printf(kLoadingFile, path);
    reportAndStop(kUnableToOpen, path);
}
