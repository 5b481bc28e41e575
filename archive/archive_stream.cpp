#include "archive/archive_stream.h"

#include <cstddef>
#include <limits>

#include "platform/paths.h"

bool openArchiveStream(ArchiveStream& stream, const char* path) {
    if (platform::isRegularFile(path)) stream.file.open(path, std::ios::in | std::ios::binary);
    if (!stream.file.is_open()) return false;
    stream.identity = platform::identifyFile(path);
    stream.positionAfterLastRead = 0;  // a file just opened stands at its start
    return true;
}

void closeArchiveStream(ArchiveStream& stream) {
    if (stream.file.is_open()) stream.file.close();
    stream.file.clear();
    stream.identity = {};
    stream.positionAfterLastRead.reset();
    stream.knownSize = 0;
}

std::uint64_t archiveFileSize(ArchiveStream& stream) {
    stream.positionAfterLastRead.reset();
    stream.file.clear();
    stream.file.seekg(0, std::ios::end);
    const std::streamoff size = stream.file.tellg();
    return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

bool archiveHolds(ArchiveStream& stream, std::uint64_t offset, std::uint64_t length) {
    if (length == 0 || offset + length <= stream.knownSize) return true;
    stream.knownSize = archiveFileSize(stream);
    return offset + length <= stream.knownSize;
}

void forgetArchiveSize(ArchiveStream& stream) {
    stream.knownSize = 0;
}

bool fitsOneRead(std::uint64_t length) {
    return length <= static_cast<std::uint64_t>(std::numeric_limits<std::streamsize>::max()) &&
           length <= std::numeric_limits<std::size_t>::max();
}

bool readArchiveBytes(ArchiveStream& stream, std::uint64_t offset, void* buffer, std::uint64_t length) {
    if (length == 0) return true;
    if (!fitsOneRead(length)) return false;
    if (stream.positionAfterLastRead != offset) {
        stream.file.clear();  // an earlier short read leaves the stream failed
        stream.file.seekg(static_cast<std::streamoff>(offset));
    }
    stream.file.read(static_cast<char*>(buffer), static_cast<std::streamsize>(length));
    const bool whole = stream.file.gcount() == static_cast<std::streamsize>(length);
    stream.positionAfterLastRead = whole ? std::optional(offset + length) : std::nullopt;
    return whole;
}
