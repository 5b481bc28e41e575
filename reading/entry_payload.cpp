#include "reading/entry_payload.h"

#include <new>

#include "reading/whole_inflate.h"

namespace {

PayloadBuffer allocatePayload(std::uint64_t length) {
    if (!fitsOneRead(length)) return nullptr;
    return PayloadBuffer(new (std::nothrow) unsigned char[static_cast<std::size_t>(length)]);
}

}  // namespace

bool payloadInArchive(const ArchiveStream& archive, const DirectoryEntry& entry) {
    return archiveHolds(archive, entry.offset, payloadLength(entry));
}

// Every buffer is taken before the one read: a payload that cannot be held
// is told as such, whatever the archive holds. A stream that would inflate
// to more than `size` bytes is as corrupt as one that cannot be read:
// writing what fitted would cut the file short without a word.
PayloadOutcome readEntryPayload(const ArchiveStream& archive, const DirectoryEntry& entry, EntryPayload& payload) {
    const bool compressed = entry.packedSize != 0;
    PayloadBuffer& readInto = compressed ? payload.packed : payload.bytes;
    readInto = allocatePayload(payloadLength(entry));
    if (!readInto) return PayloadOutcome::notEnoughMemory;
    if (compressed && !(payload.bytes = allocatePayload(entry.size))) return PayloadOutcome::notEnoughMemory;
    if (!readArchiveBytes(archive, entry.offset, readInto.get(), payloadLength(entry))) return PayloadOutcome::missingData;
    if (!compressed) {
        payload.length = entry.size;
        return PayloadOutcome::ready;
    }
    switch (inflateWhole(payload.bytes.get(), entry.size, payload.packed.get(), entry.packedSize, payload.length)) {
    case InflateOutcome::inflated: payload.packed.reset(); return PayloadOutcome::ready;
    case InflateOutcome::outOfMemory: return PayloadOutcome::notEnoughMemory;
    case InflateOutcome::badData: break;
    }
    return PayloadOutcome::badData;
}
