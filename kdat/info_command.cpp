// kdat info: the header's fields, the directory's counts and totals, and
// every problem loading alone can see. Problems are information here: they
// do not change the exit status.
#include <cinttypes>
#include <string>

#include "kdat/archive_problems.h"
#include "kdat/commands.h"
#include "kdat/json_text.h"
#include "kdat/line_text.h"
#include "kdat/opened_archive.h"
#include "reading/entry_payload.h"
#include "names/utf8_text.h"

namespace {

// The figures info tells, gathered once per archive and shared by the text and JSON forms.
struct ArchiveFacts {
    std::uint64_t fileLength = 0;
    std::uint32_t directoryOffset = 0;
    std::uint32_t directoryLength = 0;
    std::uint32_t spareDirectoryBytes = 0;
    std::uint64_t entries = 0;
    std::uint64_t stored = 0;
    std::uint64_t compressed = 0;
    std::uint64_t totalSize = 0;
    std::uint64_t totalPackedSize = 0;
    bool directoryPastEnd = false;
};

// With the directory past the end of the file, its records were never read:
// the count is what its length claims, and the totals are unknown (0).
ArchiveFacts gatherFacts(LoadedArchive& archive) {
    ArchiveFacts facts;
    facts.fileLength = archiveFileSize(archive.archiveStream);
    facts.directoryPastEnd = directoryPastEnd(*archive.header, facts.fileLength);
    facts.directoryOffset = archive.header->directoryOffset;
    facts.directoryLength = archive.header->directoryLength;
    // The bytes left after the last whole record; a length that is an exact multiple of
    // kEntryBytes gives 0.
    facts.spareDirectoryBytes = facts.directoryLength % kEntryBytes;
    facts.entries = static_cast<std::uint64_t>(countEntries(facts.directoryLength));
    // The loop runs over the entries actually loaded, so with none loaded the kinds and totals
    // stay 0.
    for (std::int32_t i = 0; i < archive.entryCount; ++i) {
        const DirectoryEntry& entry = archive.entries[i];
        // Each entry counts once: as compressed when its packedSize is nonzero, else as stored.
        ++(entry.packedSize != 0 ? facts.compressed : facts.stored);
        facts.totalSize += entry.size;
        // payloadLength is added for every entry, stored ones included, not packedSize alone.
        facts.totalPackedSize += payloadLength(entry);
    }
    return facts;
}

// Records never read have no kinds and no sizes to tell.
void describeEntriesAsText(const ArchiveFacts& facts, std::FILE* out) {
    if (facts.directoryPastEnd) {
        printText(out, "Entries: %" PRIu64 " (directory past the end of the file)\n", facts.entries);
        return;
    }
    printText(out, "Entries: %" PRIu64 " (%" PRIu64 " stored, %" PRIu64 " compressed)\n", facts.entries,
                 facts.stored, facts.compressed);
    printText(out, "Total size: %s\n", counted(facts.totalSize, "byte", "bytes").c_str());
    printText(out, "Total packed size: %s\n", counted(facts.totalPackedSize, "byte", "bytes").c_str());
}

void describeAsText(const std::string& path, const LoadedArchive& archive, const ArchiveFacts& facts, std::FILE* out) {
    printText(out, "Archive: %s\n", shownPath(path).c_str());
    // %.4s prints at most four characters, so the magic needs no terminating NUL.
    printText(out, "Magic: %.4s\n", archive.header->magic);
    printText(out, "File length: %s\n", counted(facts.fileLength, "byte", "bytes").c_str());
    // The offset is shown both in hexadecimal, padded to eight digits, and in decimal.
    printText(out, "Directory offset: 0x%08" PRIx32 " (%" PRIu32 ")\n", facts.directoryOffset, facts.directoryOffset);
    printText(out, "Directory length: %s\n", counted(facts.directoryLength, "byte", "bytes").c_str());
    printText(out, "Spare directory bytes: %" PRIu32 "\n", facts.spareDirectoryBytes);
    const auto& spare = archive.header->unused;
    // The four spare bytes are shown in hexadecimal, whatever they hold.
    printText(out, "Header's spare field: %02x %02x %02x %02x\n", spare[0], spare[1], spare[2], spare[3]);
    describeEntriesAsText(facts, out);
    // Problems come after the facts, each printed as soon as it is found.
    findArchiveProblems(archive, facts.fileLength,
                        [&](const ArchiveProblem& problem) { printText(out, "problem: %s\n", problem.text.c_str()); });
}

// The problems are written one at a time, as a hostile directory may have millions.
void describeAsJson(const std::string& path, const LoadedArchive& archive, const ArchiveFacts& facts, std::FILE* out) {
    Json head;
    head["archive"] = path;
    head["fileLength"] = facts.fileLength;
    head["directoryOffset"] = facts.directoryOffset;
    head["directoryLength"] = facts.directoryLength;
    head["spareDirectoryBytes"] = facts.spareDirectoryBytes;
    const auto& spare = archive.header->unused;
    // The raw spare bytes go in as hexadecimal text, not as a string of the bytes themselves.
    head["headerSpare"] = hexadecimalBytes(std::string_view(reinterpret_cast<const char*>(spare), sizeof spare));
    head["entries"] = facts.entries;
    head["stored"] = facts.stored;
    head["compressed"] = facts.compressed;
    head["totalSize"] = facts.totalSize;
    head["totalPackedSize"] = facts.totalPackedSize;
    std::string text = jsonText(head);
    // Only one character is dropped, so this depends on jsonText ending the object with its brace
    // and nothing after it.
    text.pop_back();  // the closing brace; the problems follow
    printJson(out, "%s,\"problems\":[", text.c_str());
    bool first = true;
    findArchiveProblems(archive, facts.fileLength, [&](const ArchiveProblem& problem) {
        Json record;
        record["problem"] = problemKindWord(problem.kind);
        record["entries"] = problem.entries;
        record["text"] = problem.text;
        // The comma goes before every record but the first, so the array stays valid JSON; with no
        // problems it is printed as [].
        printJson(out, "%s%s", first ? "" : ",", jsonText(record).c_str());
        first = false;
    });
    // This closes both the problems array and the object opened by the head. Each archive's JSON
    // thus sits on a line of its own.
    printJson(out, "]}\n");
}

}  // namespace

ExitStatus describeArchives(const Invocation& invocation, CommandStreams streams, Reporter& reporter) {
    bool first = true;
    const auto describe = [&](OpenedArchive& opened) {
        const ArchiveFacts facts = gatherFacts(opened.archive);
        if (invocation.json) {
            describeAsJson(opened.path, opened.archive, facts, streams.out);
        } else {
            // Text descriptions of successive archives are parted by one blank line; the JSON form
            // needs none.
            if (!first) printText(streams.out, "\n");
            describeAsText(opened.path, opened.archive, facts, streams.out);
        }
        first = false;
    };
    forEachArchive(invocation, reporter, describe, ArchiveNeeds::header);
    // describe never reports anything, so the status holds only what forEachArchive reported while
    // opening.
    return reporter.status();
}
