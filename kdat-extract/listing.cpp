/*
 * Prints the directory a page at a time and computes where the page keys move firstRow, kept
 * within the entries.
 */
#include "kdat-extract/listing.h"

#include <cstdio>

#include "names/terminal_text.h"
#include "kdat-extract/archive_record.h"
#include "kdat-extract/messages.h"

std::int32_t firstRow = 0;

void printEntryRow(std::int32_t index) {
    const DirectoryEntry& entry = archiveState.entries[index];
    std::printf(kEntryRow, index + 1, terminalSafe(entryName(entry)).c_str(), static_cast<unsigned>(entry.size));
}

void printPage() {
    for (std::int32_t row = 0; row < kPageRows && firstRow + row < archiveState.entryCount; ++row)
        printEntryRow(firstRow + row);
}

std::int32_t rowAfterPageUp(std::int32_t row) {
    return row - kPageRows < 0 ? 0 : row - kPageRows;
}

std::int32_t rowAfterPageDown(std::int32_t row, std::int32_t entryCount) {
    std::int32_t next = row + kPageRows;
    // With 35 entries, row 20 gives 40, beyond the last, so 15: the page shows entries 15 to 34,
    // the last 20.
    if (next >= entryCount) next = entryCount - kPageRows;
    return next < 0 ? 0 : next;
}
