#include "reading/entry_payload.h"

#include <new>

#include "reading/whole_inflate.h"

namespace {

PayloadBuffer allocatePayload(std::uint64_t length) {
    if (!fitsOneRead(length)) return nullptr;
    return PayloadBuffer(new (std::nothrow) unsigned char[static_cast<std::size_t>(length)]);
}

PayloadOutcome readStored(const ArchiveStream& archive, const DirectoryEntry& entry, EntryPayload& payload) {
    payload.bytes = allocatePayload(entry.size);
    if (!payload.bytes) return PayloadOutcome::notEnoughMemory;
    if (!readArchiveBytes(archive, entry.offset, payload.bytes.get(), entry.size)) return PayloadOutcome::missingData;
    payload.length = entry.size;
    return PayloadOutcome::ready;
}

// A stream that would inflate to more than `size` bytes is as corrupt as one
// that cannot be read: writing what fitted would cut the file short without a word.
PayloadOutcome readCompressed(const ArchiveStream& archive, const DirectoryEntry& entry, EntryPayload& payload) {
    payload.packed = allocatePayload(entry.packedSize);
    if (!payload.packed) return PayloadOutcome::notEnoughMemory;
    payload.bytes = allocatePayload(entry.size);
    if (!payload.bytes) return PayloadOutcome::notEnoughMemory;
    if (!readArchiveBytes(archive, entry.offset, payload.packed.get(), entry.packedSize))
        return PayloadOutcome::missingData;
    switch (inflateWhole(payload.bytes.get(), entry.size, payload.packed.get(), entry.packedSize, payload.length)) {
    case InflateOutcome::inflated: payload.packed.reset(); return PayloadOutcome::ready;
    case InflateOutcome::outOfMemory: return PayloadOutcome::notEnoughMemory;
    case InflateOutcome::badData: break;
    }
    return PayloadOutcome::badData;
}

}  // namespace

std::uint64_t payloadLength(const DirectoryEntry& entry) {
    return entry.packedSize != 0 ? entry.packedSize : entry.size;
}

bool payloadInArchive(const ArchiveStream& archive, const DirectoryEntry& entry) {
    return archiveHolds(archive, entry.offset, payloadLength(entry));
}

PayloadOutcome readEntryPayload(const ArchiveStream& archive, const DirectoryEntry& entry, EntryPayload& payload) {
    return entry.packedSize != 0 ? readCompressed(archive, entry, payload) : readStored(archive, entry, payload);
}
