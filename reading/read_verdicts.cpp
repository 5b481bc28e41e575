/*
 * Maps how an entry's read ended, whole or in chunks, to a verdict and the reason line kdat
 * prints, so the same fault gets the same words either way. A failed whole read also has its
 * buffers released, but only after a bad stream has been measured to tell a long stream from a
 * corrupt one.
 */
#include "reading/read_verdicts.h"

#include "reading/stream_measure.h"

namespace {

constexpr char kPastTheEnd[] = "payload reaches past the end of the file";
constexpr char kNotEnoughMemory[] = "not enough memory";
constexpr char kCorrupt[] = "compressed data is corrupt";

// For 90 bytes, "fewer" and a size of 100, it gives "inflates to 90 bytes, fewer than its size of
// 100".
std::string inflatedTo(std::uint64_t length, std::string_view comparison, std::uint32_t size) {
    return "inflates to " + std::to_string(length) + " bytes, " + std::string(comparison) + " than its size of " +
           std::to_string(size);
}

EntryRead lackOfMemory() {
    return {ReadVerdict::notEnoughMemory, kNotEnoughMemory};
}

// The whole inflation refused the stream; measuring it tells a corrupt
// stream from one longer than the entry says.
EntryRead whyStreamFailed(const EntryPayload& payload, const DirectoryEntry& entry) {
    const StreamMeasure measure = measureZlibStream(payload.packed.get(), entry.packedSize);
    if (measure.outOfMemory) return lackOfMemory();
    // A stream that was cut short or damaged counts as corrupt, even if it had already inflated
    // past the size.
    if (measure.complete && measure.inflatedLength > entry.size)
        return {ReadVerdict::failed, inflatedTo(measure.inflatedLength, "more", entry.size)};
    return {ReadVerdict::failed, kCorrupt};
}

EntryRead released(EntryPayload& payload, EntryRead read) {
    payload.bytes.reset();
    payload.packed.reset();
    return read;
}

}  // namespace

EntryRead streamVerdict(const StreamResult& result, const DirectoryEntry& entry) {
    switch (result.outcome) {
    // A whole read leaves the switch and gets the sound verdict, with no reason.
    case StreamOutcome::whole: break;
    case StreamOutcome::shortStream:
        return {ReadVerdict::shortStream, inflatedTo(result.produced, "fewer", entry.size)};
    case StreamOutcome::longStream:
        return {ReadVerdict::failed, inflatedTo(result.inflatedLength, "more", entry.size)};
    case StreamOutcome::corrupt: return {ReadVerdict::failed, kCorrupt};
    case StreamOutcome::missingData: return {ReadVerdict::failed, kPastTheEnd};
    case StreamOutcome::notEnoughMemory: return lackOfMemory();
    case StreamOutcome::sinkStopped: return {ReadVerdict::outputStopped, {}};
    }
    return {};
}


EntryRead judgeWholeRead(PayloadOutcome outcome, EntryPayload& payload, const DirectoryEntry& entry) {
    switch (outcome) {
    case PayloadOutcome::ready: break;
    case PayloadOutcome::notEnoughMemory: return released(payload, lackOfMemory());
    case PayloadOutcome::missingData: return released(payload, {ReadVerdict::failed, kPastTheEnd});
    // The arguments are built before released runs, so the packed stream is still held while
    // whyStreamFailed measures it.
    case PayloadOutcome::badData: return released(payload, whyStreamFailed(payload, entry));
    }
    // Unlike the failures above, the buffers are kept here, so what the short stream gave can
    // still come out.
    if (payload.length < entry.size) return {ReadVerdict::shortStream, inflatedTo(payload.length, "fewer", entry.size)};
    return {};
}

EntryRead payloadWithinArchive(const ArchiveStream& archive, const DirectoryEntry& entry) {
    if (!payloadInArchive(archive, entry)) return {ReadVerdict::failed, kPastTheEnd};
    return {};
}
