/*
 * Resolves the entry at an index into its record, its name and that name made safe for the
 * terminal.
 */
#include "extraction/extracted_entry.h"

#include "names/terminal_text.h"

ExtractedEntry resolveEntry(DirectoryEntry* entries, std::int32_t index) {
    DirectoryEntry& entry = entries[index];
    const std::string_view name = entryName(entry);
    return {index, entry, name, terminalSafe(name)};
}
