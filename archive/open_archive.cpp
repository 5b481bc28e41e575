/*
 * Opens an archive into a LoadedArchive in three steps: open the file, read and check the header,
 * then read the directory table. Each step runs only when the one before returned opened. Every
 * failure maps to an ArchiveOpening, and archiveOpeningFailure turns that into a message. On
 * failure the record keeps what was set so far, and the next openArchive releases it first.
 */
#include "archive/open_archive.h"

#include <cstdint>
#include <new>

#include "platform/archive_location.h"
#include "platform/file_status.h"

namespace {

// A file shorter than the header cannot be an archive either, and is told
// apart: an empty or cut file is another fault than another kind of file.
ArchiveOpening readHeader(LoadedArchive& archive) {
    archive.header = std::make_unique<ArchiveHeader>();
    // The raw bytes go straight into the struct; they are decoded only after the magic matches.
    if (!readArchiveBytes(archive.archiveStream, 0, archive.header.get(), kHeaderBytes)) {
        // A failed read is classed by the file's length: 0 is emptyFile, 1 to 15 is
        // shorterThanHeader, and anything longer is notDatFile.
        const std::uint64_t length = archiveFileSize(archive.archiveStream);
        if (length == 0) return ArchiveOpening::emptyFile;
        return length < kHeaderBytes ? ArchiveOpening::shorterThanHeader : ArchiveOpening::notDatFile;
    }
    if (!hasArchiveMagic(*archive.header)) return ArchiveOpening::notDatFile;
    decodeHeader(*archive.header);
    return ArchiveOpening::opened;
}

ArchiveOpening readDirectory(LoadedArchive& archive) {
    const ArchiveHeader& header = *archive.header;
    const std::int32_t count = countEntries(header.directoryLength);
    // Whole records only: a directoryLength of 300 gives 2 records and 288 table bytes.
    const std::uint64_t tableBytes = directoryRecordsEnd(header) - header.directoryOffset;
    // Checked before allocating, so a hostile length costs nothing.
    if (count > 0 && !archiveHolds(archive.archiveStream, header.directoryOffset, tableBytes))
        return ArchiveOpening::incomplete;
    // Where size_t cannot hold the table's length, it cannot be read into one buffer.
    if (!fitsOneRead(tableBytes)) return ArchiveOpening::notEnoughMemory;

    // A count of 0 gives an empty table, so an archive with no entries still opens. With nothrow,
    // a failed allocation gives null instead of throwing.
    std::unique_ptr<DirectoryEntry[]> entries(new (std::nothrow) DirectoryEntry[static_cast<std::size_t>(count)]);
    if (!entries) return ArchiveOpening::notEnoughMemory;
    // The file may have shrunk since its size was taken.
    if (count > 0 && !readArchiveBytes(archive.archiveStream, header.directoryOffset, entries.get(), tableBytes))
        return ArchiveOpening::incomplete;
    // Each record is decoded exactly once, after the whole table was read.
    for (std::int32_t i = 0; i < count; ++i) decodeEntry(entries[i]);
    archive.entries = std::move(entries);
    archive.entryCount = count;
    return ArchiveOpening::opened;
}

}  // namespace

ArchiveOpening openArchive(LoadedArchive& archive, const char* path) {
    releaseArchive(archive);  // whatever the record held before
    if (!openArchiveStream(archive.archiveStream, path)) return ArchiveOpening::cannotOpen;
    if (const ArchiveOpening header = readHeader(archive); header != ArchiveOpening::opened) return header;
    return readDirectory(archive);
}

std::string archiveOpeningFailure(ArchiveOpening opening, const std::string& path) {
    switch (opening) {
    case ArchiveOpening::opened: break;
    case ArchiveOpening::cannotOpen: return "cannot open: " + platform::whyNotOpened(path.c_str());
    case ArchiveOpening::emptyFile: return "empty file";
    case ArchiveOpening::shorterThanHeader: {
        const std::uint64_t length = platform::fileStatus(path).size;
        // The length is taken afresh when the message is made.
        return "too short for a DAT header: " + std::to_string(length) + (length == 1 ? " byte" : " bytes");
    }
    case ArchiveOpening::notDatFile: return "not a DAT archive";
    case ArchiveOpening::incomplete: return "the directory reaches past the end of the file";
    case ArchiveOpening::notEnoughMemory: return "not enough memory for the directory";
    }
    return {};
}
