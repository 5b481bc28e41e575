/*
 * Turns the reading of one entry into a verdict and the words of an error line. The payload's
 * place in the file is checked first, then the read-ahead hands over the inflated payload. Each
 * failure becomes a reason, and both buffers are released. A refused stream is measured again to
 * tell a long stream from a corrupt one. A stream that gave fewer bytes than the size is reported
 * as short but keeps what it gave.
 */
#include "extraction/entry_reading.h"

#include "names/name_safety.h"
#include "extraction/stream_measure.h"

namespace {

// For example, 120 bytes against a size of 100 gives "inflates to 120 bytes, more than its size of
// 100".
std::string inflatedTo(std::uint64_t length, std::string_view comparison, std::uint32_t size) {
    return "inflates to " + std::to_string(length) + " bytes, " + std::string(comparison) + " than its size of " +
           std::to_string(size);
}

// The whole inflation refused the stream; measuring it tells a corrupt
// stream from one longer than the entry says.
std::string whyStreamFailed(const EntryPayload& payload, const DirectoryEntry& entry) {
    const StreamMeasure measure = measureZlibStream(payload.packed.get(), entry.packedSize);
    if (measure.outOfMemory) return "not enough memory";
    // Only a stream that ended whole and still ran past the size is called long; an incomplete
    // stream falls through to corrupt.
    if (measure.complete && measure.inflatedLength > entry.size) return inflatedTo(measure.inflatedLength, "more", entry.size);
    return "compressed data is corrupt";
}

EntryRead failure(EntryPayload& payload, std::string reason) {
    payload.bytes.reset();
    payload.packed.reset();
    return {ReadVerdict::failed, std::move(reason)};
}

}  // namespace

EntryRead readEntry(ArchiveStream& archive, ReadAhead& ahead, std::int32_t index, const DirectoryEntry& entry,
                    EntryPayload& payload) {
    constexpr char kPastTheEnd[] = "payload reaches past the end of the file";
    if (!payloadInArchive(archive, entry)) return failure(payload, kPastTheEnd);
    switch (ahead.take(index, entry, payload)) {
    case PayloadOutcome::ready: break;
    case PayloadOutcome::notEnoughMemory: return failure(payload, "not enough memory");
    case PayloadOutcome::missingData: return failure(payload, kPastTheEnd);
    case PayloadOutcome::badData: return failure(payload, whyStreamFailed(payload, entry));
    }
    if (payload.length < entry.size) return {ReadVerdict::shortStream, inflatedTo(payload.length, "fewer", entry.size)};
    return {};
}

EntryRead readEntryAlone(ArchiveStream& archive, const DirectoryEntry& entry, EntryPayload& payload) {
    // The plan of one entry, as the only record of a table of its own.
    ReadAhead ahead(archive, &entry, {0}, ReadAheadLimits{});
    return readEntry(archive, ahead, 0, entry, payload);
}

ReadAheadLimits readAheadLimits(unsigned threads) {
    // A count of zero means no count was given, and coresForReadingAhead() decides instead.
    return ReadAheadLimits{threads != 0 ? threads : coresForReadingAhead()};
}
