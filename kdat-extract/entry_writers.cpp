#include "kdat-extract/entry_writers.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

#include "kdat-extract/archive_record.h"
#include "kdat-extract/messages.h"
#include "kdat-extract/progress_flush.h"
#include "reading/entry_payload.h"
#include "extraction/output_file.h"

namespace {

// Prints the failure line, closes the output file, and ends the run through
// fatalStop, which releases the payload's buffers (output, then input).
[[noreturn, gnu::format(printf, 3, 4)]] void stopExtraction(OutputFile& file, EntryPayload& payload,
                                                            const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    file.reset();
    fatalStop(std::move(payload.bytes), std::move(payload.packed));
}

// What both writers do once their progress line is out: the payload must lie
// within the archive (checked before the open, so no file is emptied for
// nothing), then the file is opened, the payload read (and inflated), and
// the file written. Returns the length written.
std::uint32_t writeEntry(const ExtractedEntry& extracted, bool folderReached) {
    // Before the entry's own work, which may be long for a large one.
    flushProgressWhenDue();
    const char* name = extracted.shownName.c_str();
    ArchiveStream& archive = archiveState.archiveStream;
    if (!payloadInArchive(archive, extracted.entry)) reportAndStop(kMissingData, name);
    OutputFile file = folderReached ? openEntryOutput(extracted.name, archive.identity) : nullptr;
    if (!file) reportAndStop(kUnableToOpenEntry, name);

    EntryPayload payload;
    switch (takePayload(extracted.index, payload)) {
    case PayloadOutcome::ready: break;
    case PayloadOutcome::notEnoughMemory: stopExtraction(file, payload, kEntryNotEnoughMemory, name);
    case PayloadOutcome::missingData: stopExtraction(file, payload, kMissingData, name);
    case PayloadOutcome::badData: stopExtraction(file, payload, kBadCompressedData, name);
    }
    if (!writeAndClose(file, payload.bytes.get(), payload.length))
        stopExtraction(file, payload, kUnableToWrite, name);
    return payload.length;
}

}  // namespace

void extractStored(const ExtractedEntry& extracted, bool folderReached) {
    std::printf(kWritingFile, extracted.index, extracted.shownName.c_str());
    writeEntry(extracted, folderReached);
}

void extractCompressed(const ExtractedEntry& extracted, bool folderReached) {
    std::printf(kWritingCompressedFile, extracted.index, extracted.shownName.c_str());
    extracted.entry.size = writeEntry(extracted, folderReached);
}
