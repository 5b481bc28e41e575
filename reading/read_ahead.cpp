#include "reading/read_ahead.h"

#include <algorithm>
#include <numeric>
#include <thread>
#include <utility>

namespace {

constexpr unsigned kMostThreads = 8;

// What reading the entry takes at most: the packed stream and room for the
// file's bytes together, while it inflates.
std::uint64_t bytesToRead(const DirectoryEntry& entry) {
    return entry.packedSize != 0 ? std::uint64_t{entry.packedSize} + entry.size : entry.size;
}

std::uint64_t bytesHeld(const DirectoryEntry& entry, const EntryPayload& payload) {
    return (payload.packed ? std::uint64_t{entry.packedSize} : 0) + (payload.bytes ? std::uint64_t{entry.size} : 0);
}

}  // namespace

unsigned coresForReadingAhead() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
}

std::vector<std::int32_t> everyEntry(std::int32_t count) {
    std::vector<std::int32_t> indices(static_cast<std::size_t>(std::max(count, 0)));
    std::iota(indices.begin(), indices.end(), 0);
    return indices;
}

ReadAhead::ReadAhead(const ArchiveStream& archive, const DirectoryEntry* entries, std::vector<std::int32_t> planned,
                     ReadAheadLimits limits)
    : archive_(archive),
      entries_(entries),
      planned_(std::move(planned)),
      ring_(*this, planned_.size(), {limits.bytes, limits.entries}),
      reads_(ring_.slotCount()) {
    ring_.start(limits.threads);
}

ReadAhead::~ReadAhead() {
    stop();
}

void ReadAhead::stop() {
    ring_.stop();
}

std::uint64_t ReadAhead::bytesToWork(std::size_t position) const {
    return bytesToRead(entries_[planned_[position]]);
}

// The taking thread corrects records of entries it has taken, never of one
// a worker has claimed and not yet finished.
std::optional<std::uint64_t> ReadAhead::work(std::size_t position, std::size_t slot, unsigned /*worker*/) {
    const DirectoryEntry entry = entries_[planned_[position]];
    Read& read = reads_[slot];
    read.outcome = readEntryPayload(archive_, entry, read.payload);
    return bytesHeld(entry, read.payload);
}

void ReadAhead::letGo(std::size_t slot) {
    reads_[slot] = Read{};
}

// The plan position of the entry at `index`, or of the first planned after it.
std::size_t ReadAhead::positionOf(std::int32_t index) const {
    return static_cast<std::size_t>(std::lower_bound(planned_.begin(), planned_.end(), index) - planned_.begin());
}

PayloadOutcome ReadAhead::take(std::int32_t index, const DirectoryEntry& entry, EntryPayload& payload) {
    const std::size_t position = positionOf(index);
    ring_.letGoBefore(position);
    const bool planned = position < planned_.size() && planned_[position] == index;
    Read read;
    const bool readAhead =
        planned && ring_.take(position, [this, &read](std::size_t slot) { read = std::move(reads_[slot]); });
    // Not begun: this thread reads it rather than wait for a worker.
    const PayloadOutcome outcome = readAhead ? read.outcome : readEntryPayload(archive_, entry, payload);
    if (readAhead) payload = std::move(read.payload);
    if (outcome == PayloadOutcome::notEnoughMemory) return readAlone(entry, payload);
    return outcome;
}

// The memory the entry lacked may be held by entries read ahead of it:
// they are let go of, to be read again after it.
PayloadOutcome ReadAhead::readAlone(const DirectoryEntry& entry, EntryPayload& payload) {
    payload = EntryPayload{};
    PayloadOutcome outcome = PayloadOutcome::ready;
    ring_.runAlone([&] { outcome = readEntryPayload(archive_, entry, payload); });
    return outcome;
}
