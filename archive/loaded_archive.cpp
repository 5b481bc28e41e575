#include "archive/loaded_archive.h"

void releaseArchive(LoadedArchive& archive) {
    closeArchiveStream(archive.archiveStream);
    archive.header.reset();
    archive.entries.reset();
    archive.entryCount = 0;
}
