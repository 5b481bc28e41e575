// Extraction of one entry beside the archive, and Space's command, which
// extracts them all.
#pragma once

#include <cstdint>

// Writes the entry at `index` (0 <= index < entryCount) beneath the archive's
// folder: refuses a name that would lead outside it, makes the folders of
// its path, then hands it to the stored or the compressed writer.
void extractEntry(std::int32_t index);

// Starts a command: what it knew of the disk may be stale, as the user may
// have changed folders or the archive while the browser waited.
void startCommand();

// Space: every entry in directory order. A failure ends the run, so the
// entries after it are not written.
void extractAll();
