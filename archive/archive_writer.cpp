/*
 * Builds an archive through an ArchiveSink by appending each payload at position_. Bytes are
 * gathered in pending_ and handed to the sink in large positioned writes. When a deflate attempt
 * runs past longestStreamKept, it is rewound and the file is stored over it. finish appends the
 * encoded directory, flushes, and writes the header last, at offset 0, into the zeroed room the
 * constructor set aside. Throughout, pendingOffset_ plus the size of pending_ equals position_.
 */
#include "archive/archive_writer.h"

#include <algorithm>
#include <cstring>

#include "archive/deflater.h"

namespace {

// The most asked of the source in one read; a file only counts as whole in input_ when its first
// read returns all of it.
constexpr std::size_t kInputChunk = std::size_t{1} << 20;
constexpr std::size_t kOutputChunk = std::size_t{256} << 10;
// pending_ never grows past this size; emit flushes it when full.
constexpr std::size_t kPendingBytes = std::size_t{1} << 20;

}  // namespace

// One deflate state for the whole archive.
ArchiveWriter::ArchiveWriter(ArchiveSink& sink, PackSettings settings)
    : sink_(sink), settings_(settings), deflater_(std::make_unique<Deflater>(settings.level)) {
    // Clamped so that no setting lets position_ pass what a 32-bit offset can hold.
    settings_.limit = std::min(settings_.limit, kArchiveLimit);
    pending_.reserve(kPendingBytes);
    // Sixteen zero bytes at offset 0, so the first payload lands at position_ 16.
    pending_.assign(kHeaderBytes, 0);  // the header's place; finish writes it
    pendingOffset_ = 0;
}

ArchiveWriter::~ArchiveWriter() = default;

PackOutcome ArchiveWriter::emit(const unsigned char* bytes, std::size_t length) {
    // A write that would cross the limit is refused whole, so nothing partial is buffered. The min
    // keeps the subtraction from wrapping. With limit 100 and position_ 90, 10 bytes pass and 11
    // fail.
    if (length > settings_.limit - std::min(position_, settings_.limit)) return PackOutcome::pastTheLimit;
    while (length > 0) {
        // The flush comes before the insert, so a buffer that is exactly full waits for more bytes
        // or for finish.
        if (pending_.size() == kPendingBytes) {
            const PackOutcome flushed = flush();
            if (flushed != PackOutcome::done) return flushed;
        }
        // With an empty buffer, 1.5 MiB goes in as 1 MiB, then a flush, then 0.5 MiB.
        const std::size_t taken = std::min(length, kPendingBytes - pending_.size());
        pending_.insert(pending_.end(), bytes, bytes + taken);
        bytes += taken;
        length -= taken;
        position_ += taken;
    }
    return PackOutcome::done;
}

PackOutcome ArchiveWriter::flush() {
    if (pending_.empty()) return PackOutcome::done;
    // On failure pending_ and pendingOffset_ stay as they were.
    if (!sink_.writeAt(pendingOffset_, pending_.data(), pending_.size())) return PackOutcome::writeFailed;
    pendingOffset_ += pending_.size();
    pending_.clear();
    return PackOutcome::done;
}

// Bytes already handed to the sink stay there, to be written over by what
// follows or cut off when the archive gets its final length.
void ArchiveWriter::rewindTo(std::uint64_t offset) {
    // If the target is still within the buffer, truncating drops the abandoned bytes. Otherwise
    // they already reached the sink, and the buffer restarts at offset so the next flush writes
    // over them.
    if (offset >= pendingOffset_) {
        pending_.resize(static_cast<std::size_t>(offset - pendingOffset_));
    } else {
        pending_.clear();
        pendingOffset_ = offset;
    }
    position_ = offset;
}

PackOutcome ArchiveWriter::add(std::string_view name, PayloadSource& source, std::uint64_t size, bool store) {
    if (name.size() > kLongestEntryName || size > kLargestFile) return PackOutcome::notPackable;
    // Every entry's offset stays below the limit, which is at most 2^32, so the casts below fit
    // the 32-bit fields.
    if (position_ >= settings_.limit) return PackOutcome::pastTheLimit;
    // Value-initialised: the name is NUL-ended after its bytes, and packedSize starts at 0,
    // meaning stored.
    DirectoryEntry entry{};
    std::memcpy(entry.name, name.data(), name.size());
    entry.offset = static_cast<std::uint32_t>(position_);
    entry.size = static_cast<std::uint32_t>(size);
    // Per-file flags are cleared so stored() uses nothing left over from the previous file.
    wholeInInput_ = false;
    endConfirmed_ = false;
    sourceRead_ = false;
    if (worthDeflating(size, store, settings_.level)) {
        bool saved = false;
        const PackOutcome outcome = deflated(source, size, entry, saved);
        if (outcome != PackOutcome::done) return outcome;
        if (saved) {
            entries_.push_back(entry);
            return PackOutcome::done;
        }
        // The stream saved nothing: the writer goes back to the entry's start, stored() writes
        // over the deflated bytes, and packedSize stays 0.
        rewindTo(entry.offset);
    }
    const PackOutcome outcome = stored(source, size);
    if (outcome != PackOutcome::done) return outcome;
    entries_.push_back(entry);
    return PackOutcome::done;
}

PackOutcome ArchiveWriter::addPacked(std::string_view name, const PackedPayload& packed) {
    if (name.size() > kLongestEntryName) return PackOutcome::notPackable;
    if (position_ >= settings_.limit) return PackOutcome::pastTheLimit;
    DirectoryEntry entry{};
    std::memcpy(entry.name, name.data(), name.size());
    entry.offset = static_cast<std::uint32_t>(position_);
    entry.size = packed.size;
    entry.packedSize = packed.packedSize;
    const PackOutcome outcome = emit(packed.bytes.data(), packed.bytes.size());
    if (outcome != PackOutcome::done) return outcome;
    entries_.push_back(entry);
    return PackOutcome::done;
}

PackOutcome ArchiveWriter::addCopied(const DirectoryEntry& record, PayloadSource& payload, std::uint64_t length) {
    if (position_ >= settings_.limit) return PackOutcome::pastTheLimit;
    // Name, sizes, packedSize and spare bytes carry over; only the offset changes.
    DirectoryEntry entry = record;
    entry.offset = static_cast<std::uint32_t>(position_);
    wholeInInput_ = false;
    endConfirmed_ = false;
    sourceRead_ = false;
    const PackOutcome outcome = stored(payload, length);
    if (outcome != PackOutcome::done) return outcome;
    entries_.push_back(entry);
    return PackOutcome::done;
}

bool ArchiveWriter::addCopiedRun(std::span<const DirectoryEntry> run, const ArchiveStream& from) {
    if (run.empty()) return true;
    const std::uint64_t start = run.front().offset;
    std::uint64_t end = start;
    for (const DirectoryEntry& record : run) {
        // A gap or overlap refuses the run, since one contiguous copy must cover it: payloads at
        // 16 (100 bytes) and 116 join, 16 and 120 do not.
        if (record.offset != end) return false;
        end += payloadLength(record);
    }
    // Past the limit, addCopied tells so where it is met.
    if (end - start > settings_.limit - std::min(position_, settings_.limit)) return false;
    // Pending bytes must reach the sink first so the host copy lands after them, at position_.
    if (flush() != PackOutcome::done || !sink_.copyAt(position_, from, start, end - start)) return false;
    for (const DirectoryEntry& record : run) {
        DirectoryEntry entry = record;
        // Each entry keeps its distance from the run's start: one at 116 in a run from 16, copied
        // to position_ 5000, gets offset 5100.
        entry.offset = static_cast<std::uint32_t>(position_ + (record.offset - start));
        entries_.push_back(entry);
    }
    position_ += end - start;
    // The flush left pending_ empty, so the buffer restarts past the copied bytes, which the
    // writer never held.
    pendingOffset_ = position_;
    return true;
}

void ArchiveWriter::keepRecordFields(const DirectoryEntry& record) {
    // Does nothing before any entry was added.
    if (entries_.empty()) return;
    std::memcpy(entries_.back().name, record.name, sizeof record.name);
    std::memcpy(entries_.back().unused, record.unused, sizeof record.unused);
}

void ArchiveWriter::setHeaderSpare(const std::uint8_t (&spare)[4]) {
    std::memcpy(headerSpare_, spare, sizeof headerSpare_);
}

// Deflates the file into the archive, and gives up as soon as the stream
// has grown to the file's size: `saved` then tells the caller to store it.
PackOutcome ArchiveWriter::deflated(PayloadSource& source, std::uint64_t size, DirectoryEntry& entry, bool& saved) {
    // Fails only when zlib could not be set up at the level given.
    if (!deflater_->startFile()) return PackOutcome::badLevel;
    input_.resize(kInputChunk);
    output_.resize(kOutputChunk);
    sourceRead_ = true;
    std::uint64_t readSoFar = 0;
    std::uint64_t packed = 0;
    bool atEnd = false;
    bool ended = false;
    while (!ended) {
        // A read happens only once zlib has used up the last chunk, since give replaces the input
        // pointers.
        if (deflater_->inputUsedUp() && !atEnd) {
            const std::int64_t count = source.read(input_.data(), input_.size());
            if (count < 0) return PackOutcome::readFailed;
            // The source ended before its stated size: the file shrank.
            if (count == 0 && readSoFar != size) return PackOutcome::changed;
            atEnd = count == 0;
            endConfirmed_ = atEnd;
            // Set only when the first read returned the whole file, as with a 300-byte file; a
            // file longer than kInputChunk never sets it.
            if (readSoFar == 0 && static_cast<std::uint64_t>(count) == size) wholeInInput_ = true;
            readSoFar += static_cast<std::uint64_t>(count);
            if (readSoFar > size) return PackOutcome::changed;
            deflater_->give(input_.data(), static_cast<std::size_t>(count));
        }
        const Deflater::Output output = deflater_->deflateInto(output_.data(), output_.size(), atEnd);
        packed += output.produced;
        // Checked before emitting. A 1000-byte file gives up once its stream reaches 1000 bytes,
        // and add then rewinds over what was emitted.
        if (packed > longestStreamKept(size)) return PackOutcome::done;  // not saved
        const PackOutcome outcome = emit(output_.data(), output.produced);
        if (outcome != PackOutcome::done) return outcome;
        ended = output.ended;
    }
    // This fits the 32-bit field, since packed is at most size - 1.
    entry.packedSize = static_cast<std::uint32_t>(packed);
    saved = true;
    return PackOutcome::done;
}

// Copies the file as it is; from the bytes deflating read already, when
// they are the whole file.
PackOutcome ArchiveWriter::stored(PayloadSource& source, std::uint64_t size) {
    input_.resize(kInputChunk);
    // input_ still holds the whole file from deflating's first read, and size is at most
    // kInputChunk, so emitting size bytes from it stays in range.
    if (wholeInInput_) {
        const PackOutcome outcome = emit(input_.data(), static_cast<std::size_t>(size));
        // If deflating already met the zero-length read, the end is confirmed; otherwise one probe
        // byte tells whether the file grew.
        if (outcome != PackOutcome::done || endConfirmed_) return outcome;
        unsigned char probe = 0;
        const std::int64_t count = source.read(&probe, 1);
        return count < 0 ? PackOutcome::readFailed : count > 0 ? PackOutcome::changed : PackOutcome::done;
    }
    // Deflating read part of the source, so it must start again from the first byte; a source
    // never read is not rewound.
    if (sourceRead_ && !source.rewind()) return PackOutcome::readFailed;
    std::uint64_t readSoFar = 0;
    for (;;) {
        const std::int64_t count = source.read(input_.data(), input_.size());
        if (count < 0) return PackOutcome::readFailed;
        if (count == 0) return readSoFar == size ? PackOutcome::done : PackOutcome::changed;
        readSoFar += static_cast<std::uint64_t>(count);
        if (readSoFar > size) return PackOutcome::changed;
        const PackOutcome outcome = emit(input_.data(), static_cast<std::size_t>(count));
        if (outcome != PackOutcome::done) return outcome;
    }
}

PackOutcome ArchiveWriter::finish() {
    // The directory follows the last payload.
    const std::uint64_t directoryOffset = position_;
    for (const DirectoryEntry& entry : entries_) {
        unsigned char record[kEntryBytes];
        encodeEntry(entry, record);
        const PackOutcome outcome = emit(record, sizeof record);
        if (outcome != PackOutcome::done) return outcome;
    }
    const PackOutcome flushed = flush();
    if (flushed != PackOutcome::done) return flushed;
    ArchiveHeader header{};
    std::memcpy(header.magic, kArchiveMagic, sizeof header.magic);
    header.directoryOffset = static_cast<std::uint32_t>(directoryOffset);
    // This is 144 bytes for each entry.
    header.directoryLength = static_cast<std::uint32_t>(position_ - directoryOffset);
    std::memcpy(header.unused, headerSpare_, sizeof header.unused);
    unsigned char bytes[kHeaderBytes];
    encodeHeader(header, bytes);
    // Straight to the sink: the buffer has long moved past offset 0, where the header's zeroed
    // room was flushed.
    return sink_.writeAt(0, bytes, sizeof bytes) ? PackOutcome::done : PackOutcome::writeFailed;
}
