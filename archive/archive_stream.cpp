/*
 * Opens, closes and reads an archive file at absolute positions, and caches the file's length.
 * archiveHolds refills that cache only when a range seems to reach past it. closeArchiveStream and
 * forgetArchiveSize zero it, so the next check asks the file.
 */
#include "archive/archive_stream.h"

#include <cstddef>
#include <limits>

#include "platform/archive_location.h"

bool openArchiveStream(ArchiveStream& stream, const char* path) {
    // A folder or a pipe would open too, but could not be read as an archive.
    if (!platform::isRegularFile(path) || !stream.file.open(path)) return false;
    stream.identity = platform::identifyFile(path);
    return true;
}

void closeArchiveStream(ArchiveStream& stream) {
    stream.file.close();
    stream.identity = {};
    stream.knownSize.set(0);
}

std::uint64_t archiveFileSize(const ArchiveStream& stream) {
    // When the length cannot be taken this gives 0, and archiveHolds then refuses any range with
    // bytes in it.
    return stream.file.length().value_or(0);
}

bool archiveHolds(const ArchiveStream& stream, std::uint64_t offset, std::uint64_t length) {
    // A range within the cached length passes without calling the host; a cache of 0 always asks.
    if (length == 0 || offset + length <= stream.knownSize.get()) return true;
    const std::uint64_t now = archiveFileSize(stream);
    stream.knownSize.set(now);
    return offset + length <= now;
}

void forgetArchiveSize(ArchiveStream& stream) {
    stream.knownSize.set(0);
}

bool fitsOneRead(std::uint64_t length) {
    return length <= std::numeric_limits<std::size_t>::max();
}

bool readArchiveBytes(const ArchiveStream& stream, std::uint64_t offset, void* buffer, std::uint64_t length) {
    if (length == 0) return true;
    if (!fitsOneRead(length)) return false;
    // A short read, as from a file that shrank, gives false.
    return stream.file.readAt(offset, buffer, length) == length;
}
