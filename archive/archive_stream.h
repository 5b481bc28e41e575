// An open archive file, read by absolute position. A payload may lie anywhere
// below 4 GiB, so positions and lengths are 64-bit here. Reads name their
// position, so several threads may read one archive at once; what the stream
// remembers belongs to it, so several archives can be open at once.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/output_files.h"
#include "platform/positioned_file.h"

// The archive's length as last taken, shared by every thread that reads the
// archive: each may take it afresh, and all see the same or a later value.
// Copies and moves carry the value, so that the stream stays movable.
class KnownLength {
public:
    KnownLength() = default;
    KnownLength(const KnownLength& other) : bytes_(other.get()) {}
    KnownLength& operator=(const KnownLength& other) {
        set(other.get());
        return *this;
    }
    std::uint64_t get() const { return bytes_.load(std::memory_order_relaxed); }
    void set(std::uint64_t bytes) const { bytes_.store(bytes, std::memory_order_relaxed); }

private:
    // Mutable: taking the length afresh is a cache's refill, not a change
    // of the stream, so a reader that holds the stream const may do it.
    mutable std::atomic<std::uint64_t> bytes_{0};
};

struct ArchiveStream {
    platform::PositionedFile file;  // open for binary reading
    // Which file it is, so that no output file ever replaces it.
    platform::FileIdentity identity;
    // The file's length when it was last taken. Asking the file costs a call
    // to the host, which extracting a small entry would feel.
    KnownLength knownSize;
};

// Opens the regular file at `path` for binary reading, on a stream that is
// closed; a folder or a pipe would open but could not be read as an archive.
// False when it cannot be opened.
bool openArchiveStream(ArchiveStream& stream, const char* path);

// Closes the file, if open, and forgets its length.
void closeArchiveStream(ArchiveStream& stream);

// The archive's current length in bytes; it is taken afresh on each call, as
// the file may have changed since it was opened.
std::uint64_t archiveFileSize(const ArchiveStream& stream);

// True when `length` bytes at `offset` lie within the archive; always for no
// bytes, wherever the offset points. Within a command the length is taken
// afresh only when the bytes seem to lie beyond it, so an archive that shrinks
// during a command is noticed by the short read that follows
// (readArchiveBytes), not here. Safe on several threads at once.
bool archiveHolds(const ArchiveStream& stream, std::uint64_t offset, std::uint64_t length);

// Makes the next archiveHolds take the length afresh: at the start of every
// command, as the file may have changed while the user was away.
void forgetArchiveSize(ArchiveStream& stream);

// True when `length` bytes can be read into one buffer in one read.
bool fitsOneRead(std::uint64_t length);

// Reads `length` bytes at `offset` in one positioned read (a few for a
// length past what the host moves at once). False when fewer bytes arrived.
// Safe on several threads at once, as it changes nothing in the stream.
bool readArchiveBytes(const ArchiveStream& stream, std::uint64_t offset, void* buffer, std::uint64_t length);
