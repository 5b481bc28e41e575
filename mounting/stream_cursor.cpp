/*
 * Drives a raw zlib inflater over one entry's payload. It reads the archive 64 KiB at a time into
 * `input_`, counting stream bytes read in `in_` and file bytes produced in `out_`. A caller needs
 * started() true first, and may set the cursor down with resumeAt before stepping. Each step stops
 * at a block boundary, where markCheckpoint records what resumeAt later restores. The last 256 KiB
 * produced stay in a ring, so copyRecent can serve a read that lands just behind the cursor
 * without inflating again.
 */
#include "mounting/stream_cursor.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "mounting/diagnostic_counters.h"

namespace {

// Compressed payload bytes read from the archive per refill.
constexpr std::size_t kInputBytes = std::size_t{64} << 10;

}  // namespace

// zlib's own rules for the header: deflate, a window of at most 32 KiB, the
// check bits right. A preset dictionary is never written by an archive, so
// a stream asking for one is as unusable as a damaged one.
bool usableStreamHeader(const unsigned char (&header)[2]) {
    const unsigned method = header[0] & 0x0Fu;
    const unsigned windowField = header[0] >> 4;
    // For the common header 0x78 0x9C: method 0x78 & 0x0F is 8, the window field 0x78 >> 4 is 7 (a
    // 32 KiB window), and 0x789C is 30876, which is 31 times 996, so the check holds.
    const bool checked = (header[0] * 256u + header[1]) % 31 == 0;
    const bool presetDictionary = (header[1] & 0x20u) != 0;
    return method == 8 && windowField <= 7 && checked && !presetDictionary;
}

// Both buffers are allocated without throwing, so a shortage of memory shows as started() false
// rather than as an exception. A negative window size makes zlib inflate raw deflate, with no
// header or check value of its own.
StreamCursor::StreamCursor(const ArchiveStream& archive, const DirectoryEntry& entry)
    : archive_(archive),
      payloadOffset_(entry.offset),
      streamLength_(entry.packedSize),
      input_(new (std::nothrow) unsigned char[kInputBytes]),
      recent_(new (std::nothrow) unsigned char[kRecentBytes]) {
    // zlib's largest window whatever the header names, as zlib itself reads
    // a stream with a smaller one.
    started_ = input_ && recent_ && inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
}

// inflateEnd runs only for a stream that inflateInit2 accepted; the buffers go with their
// unique_ptrs.
StreamCursor::~StreamCursor() {
    if (started_) inflateEnd(&stream_);
}

// Empties the inflater and moves both counters to the checkpoint. The ring starts afresh there, as
// this cursor never inflated the bytes before point.out.
StreamStep StreamCursor::resumeAt(const StreamCheckpoint& point) {
    if (inflateReset(&stream_) != Z_OK) return StreamStep::corrupt;
    stream_.avail_in = 0;
    in_ = point.in;
    out_ = point.out;
    recentFrom_ = point.out;
    // When the block began mid-byte, the byte before `in` is read again and only its top `bits`
    // bits are fed in: with bits 3 and the byte 0xA5, 0xA5 >> 5 gives 5, the bits 101.
    if (point.bits != 0) {
        unsigned char partial = 0;
        if (!readArchiveBytes(archive_, payloadOffset_ + point.in - 1, &partial, 1)) return StreamStep::missingData;
        inflatePrime(&stream_, point.bits, partial >> (8 - point.bits));
    }
    // The window lets the next blocks' back-references reach bytes from before the checkpoint.
    if (!point.window.empty() &&
        inflateSetDictionary(&stream_, point.window.data(), static_cast<uInt>(point.window.size())) != Z_OK)
        return StreamStep::corrupt;
    return StreamStep::inflated;
}

// Reads at most 64 KiB and never past the payload's end: with 100000 stream bytes and 70000
// already read, it reads 30000. next_in is pointed back at the buffer's start, so this is called
// only once zlib has used all its input.
bool StreamCursor::refill() {
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(kInputBytes, streamLength_ - in_));
    if (!readArchiveBytes(archive_, payloadOffset_ + in_, input_.get(), length)) return false;
    in_ += length;
    stream_.next_in = input_.get();
    stream_.avail_in = static_cast<uInt>(length);
    return true;
}

StreamStep StreamCursor::step(unsigned char* into, std::size_t room, std::size_t& produced) {
    // zlib counts room in uInt, so larger room is capped.
    const auto offered = static_cast<uInt>(std::min<std::size_t>(room, std::numeric_limits<uInt>::max()));
    stream_.next_out = into;
    stream_.avail_out = offered;
    for (;;) {
        if (stream_.avail_in == 0 && in_ < streamLength_ && !refill()) return StreamStep::missingData;
        // Z_BLOCK makes inflate return at each block's end, which is what lets a caller take
        // checkpoints.
        const int result = inflate(&stream_, Z_BLOCK);
        produced = offered - stream_.avail_out;
        if (result == Z_MEM_ERROR) return StreamStep::notEnoughMemory;
        // Z_BUF_ERROR means only that no progress was possible on this call; the loop decides
        // whether the payload is exhausted.
        if (result != Z_OK && result != Z_BUF_ERROR && result != Z_STREAM_END) return StreamStep::corrupt;
        out_ += produced;
        diagnostics::countSpanBytesInflated(produced);
        keepRecent(into, produced);
        if (result == Z_STREAM_END) return StreamStep::ended;
        // A boundary is reported even when nothing was produced, so the caller sees every block
        // end.
        if (produced > 0 || atBlockBoundary()) return StreamStep::inflated;
        // Nothing came, and the payload has nothing more to give.
        if (stream_.avail_in == 0 && in_ == streamLength_) return StreamStep::corrupt;
        // Nothing was written, so the same room is offered again for the next try.
        stream_.next_out = into;
        stream_.avail_out = offered;
    }
}

// The room runs from out_'s slot to the ring's end, so bytes inflated there land at their own
// offsets: with out_ at 300000, the slot is 37856 and the room is 224288.
unsigned char* StreamCursor::recentRoom(std::size_t& room) {
    const auto at = static_cast<std::size_t>(out_ % kRecentBytes);
    room = kRecentBytes - at;
    return recent_.get() + at;
}

// Bytes inflated straight among the recent ones are there already.
void StreamCursor::keepRecent(const unsigned char* bytes, std::size_t produced) {
    // recentFrom_ moves up so the ring never claims more than its last 256 KiB.
    recentFrom_ = std::max(recentFrom_, out_ - std::min<std::uint64_t>(out_, kRecentBytes));
    if (bytes >= recent_.get() && bytes < recent_.get() + kRecentBytes) return;
    // Only the last 256 KiB of a larger output fit; the copy wraps at the ring's end, in at most
    // two pieces.
    const std::size_t kept = std::min(produced, kRecentBytes);
    const unsigned char* from = bytes + (produced - kept);
    for (std::uint64_t at = out_ - kept; at < out_;) {
        const auto slot = static_cast<std::size_t>(at % kRecentBytes);
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kRecentBytes - slot, out_ - at));
        std::memcpy(recent_.get() + slot, from, count);
        from += count;
        at += count;
    }
}

bool StreamCursor::copyRecent(std::uint64_t offset, std::size_t length, unsigned char* buffer) const {
    // offset is checked against out_ before `out_ - offset` is taken, so neither the subtraction
    // nor the comparison wraps around.
    if (offset < recentFrom_ || offset > out_ || length > out_ - offset) return false;
    for (std::uint64_t at = offset; at < offset + length;) {
        const auto slot = static_cast<std::size_t>(at % kRecentBytes);
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kRecentBytes - slot, offset + length - at));
        std::memcpy(buffer + (at - offset), recent_.get() + slot, count);
        at += count;
    }
    return true;
}

bool StreamCursor::atBlockBoundary() const {
    // After a Z_BLOCK return, bit 7 of data_type is set at a block's end and bit 6 when that block
    // was the last, so 0x80 alone means a boundary with more blocks to come.
    return (stream_.data_type & 0xC0) == 0x80;
}

void StreamCursor::markCheckpoint(StreamCheckpoint& point) {
    point.out = out_;
    // `in` is the first stream byte not yet consumed. `bits` is the number of unused bits in the
    // last consumed byte, taken from data_type's low three bits.
    point.in = streamEnd();
    point.bits = stream_.data_type & 7;
    uInt length = 0;
    // The first call only measures the window, so the vector can be sized before the second call
    // fills it.
    inflateGetDictionary(&stream_, nullptr, &length);
    point.window.resize(length);
    inflateGetDictionary(&stream_, point.window.data(), &length);
}
