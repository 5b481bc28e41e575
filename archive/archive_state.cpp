/*
 * Empties an ArchiveState record so another archive can use it.
 */
#include "archive/archive_state.h"

void closeArchive(ArchiveState& archive) {
    closeArchiveStream(archive.archiveStream);
    archive.header.reset();
    archive.entries.reset();
    archive.entryCount = 0;
}
