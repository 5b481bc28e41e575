#include "kdat-extract/extraction_commands.h"

#include <cstdio>

#include "names/terminal_text.h"
#include "kdat-extract/archive_record.h"
#include "kdat-extract/entry_writers.h"
#include "kdat-extract/messages.h"
#include "extraction/extracted_entry.h"
#include "names/name_safety.h"
#include "extraction/output_folders.h"
#include "reading/read_ahead.h"

namespace {

void announceFolder(const char* createdPath) {
    std::printf(kMadeDirectory, terminalSafe(createdPath).c_str());
}

FolderWalk announcingWalk() {
    FolderWalk walk;
    walk.announceFolder = announceFolder;
    return walk;
}

// The walk through the folders of entry names, shared by every extraction of
// the run; its createdPath is shown in the made-directory lines.
FolderWalk folderWalk = announcingWalk();

}  // namespace

void extractEntry(std::int32_t index) {
    const ExtractedEntry extracted = resolveEntry(archiveState.entries.get(), index);
    // Before anything is made or opened on the entry's behalf.
    if (!isSafeEntryName(extracted.name)) reportAndStop(kUnsafeFileName, extracted.shownName.c_str());
    const bool folderReached = prepareEntryFolders(folderWalk, archiveState.archiveFolder, extracted.name);
    if (extracted.entry.packedSize != 0)
        extractCompressed(extracted, folderReached);
    else
        extractStored(extracted, folderReached);
}

void startCommand() {
    forgetReachedFolders(folderWalk);
    forgetArchiveSize(archiveState.archiveStream);
}

void extractAll() {
    startCommand();
    startReadingAhead(everyEntry(archiveState.entryCount));
    for (std::int32_t index = 0; index < archiveState.entryCount; ++index) extractEntry(index);
    stopReadingAhead();
}
