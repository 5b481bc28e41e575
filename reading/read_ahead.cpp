#include "reading/read_ahead.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/memory_release.h"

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
      byteLimit_(limits.bytes),
      slots_(std::max<std::size_t>(limits.entries, 1)) {
    if (limits.threads < 2 || planned_.size() < 2) return;
    platform::releaseLargeBlocksWhenFreed();
    try {
        for (unsigned n = 0; n < limits.threads; ++n) workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // Fewer threads than asked for, or none: the taking thread reads
        // whatever no worker has begun.
    }
}

ReadAhead::~ReadAhead() {
    stop();
}

void ReadAhead::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workAvailable_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
}

// Waking a worker costs two system calls, and with small entries the look-
// ahead frees an entry at a time: the idle workers wait until half of it is
// free, then fill it in one go. An empty look-ahead wakes them at once.
bool ReadAhead::worthWakingWorkers() const {
    if (idleWorkers_ == 0 || !canClaim()) return false;
    const bool halfFree = nextClaim_ - head_ <= slots_.size() / 2 && heldBytes_ <= byteLimit_ / 2;
    return halfFree || nextClaim_ == head_;
}

// The workers tell the taking thread of finished entries only while it waits.
void ReadAhead::waitForSlots(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done) {
    takerWaiting_ = true;
    slotFinished_.wait(lock, done);
    takerWaiting_ = false;
}

bool ReadAhead::canClaim() const {
    if (paused_ || nextClaim_ >= planned_.size() || nextClaim_ - head_ >= slots_.size()) return false;
    return heldBytes_ + bytesToRead(entries_[planned_[nextClaim_]]) <= byteLimit_;
}

void ReadAhead::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!stopping_ && !canClaim()) {
            ++idleWorkers_;
            workAvailable_.wait(lock, [this] { return stopping_ || canClaim(); });
            --idleWorkers_;
        }
        if (stopping_) return;
        const std::size_t position = nextClaim_++;
        // Copied while the lock is held: the taking thread corrects records
        // of entries it has taken, never of those still ahead.
        const DirectoryEntry entry = entries_[planned_[position]];
        Slot& slot = slotOf(position);
        slot.state = SlotState::reading;
        slot.heldBytes = bytesToRead(entry);
        heldBytes_ += slot.heldBytes;
        ++readingNow_;
        lock.unlock();

        EntryPayload payload;
        const PayloadOutcome outcome = readEntryPayload(archive_, entry, payload);
        const std::uint64_t held = bytesHeld(entry, payload);

        lock.lock();
        heldBytes_ = heldBytes_ - slot.heldBytes + held;
        slot.heldBytes = held;
        slot.payload = std::move(payload);
        slot.outcome = outcome;
        slot.state = SlotState::ready;
        --readingNow_;
        if (takerWaiting_) slotFinished_.notify_one();
    }
}

void ReadAhead::letGoBefore(std::int32_t index, std::unique_lock<std::mutex>& lock) {
    while (head_ < planned_.size() && planned_[head_] < index) {
        Slot& slot = slotOf(head_);
        waitForSlots(lock, [&slot] { return slot.state != SlotState::reading; });
        heldBytes_ -= slot.heldBytes;
        slot = Slot{};
        ++head_;
    }
    nextClaim_ = std::max(nextClaim_, head_);
}

PayloadOutcome ReadAhead::takeFromSlot(Slot& slot, EntryPayload& payload, std::unique_lock<std::mutex>& lock) {
    waitForSlots(lock, [&slot] { return slot.state == SlotState::ready; });
    const PayloadOutcome outcome = slot.outcome;
    payload = std::move(slot.payload);
    heldBytes_ -= slot.heldBytes;
    slot = Slot{};
    return outcome;
}

PayloadOutcome ReadAhead::take(std::int32_t index, const DirectoryEntry& entry, EntryPayload& payload) {
    std::unique_lock lock(mutex_);
    letGoBefore(index, lock);
    const bool planned = head_ < planned_.size() && planned_[head_] == index;
    const bool begun = planned && head_ < nextClaim_;
    std::optional<PayloadOutcome> outcome;
    if (begun) outcome = takeFromSlot(slotOf(head_), payload, lock);
    if (planned) {
        // Not begun: this thread reads it rather than wait for a worker.
        nextClaim_ = std::max(nextClaim_, head_ + 1);
        ++head_;
    }
    const bool wake = worthWakingWorkers();
    lock.unlock();
    if (wake) workAvailable_.notify_all();
    if (!outcome) outcome = readEntryPayload(archive_, entry, payload);
    if (*outcome == PayloadOutcome::notEnoughMemory) return readAlone(entry, payload);
    return *outcome;
}

// The memory the entry lacked may be held by entries read ahead of it:
// they are let go of, to be read again after it.
PayloadOutcome ReadAhead::readAlone(const DirectoryEntry& entry, EntryPayload& payload) {
    payload = EntryPayload{};
    std::unique_lock lock(mutex_);
    paused_ = true;
    waitForSlots(lock, [this] { return readingNow_ == 0; });
    for (std::size_t position = head_; position < nextClaim_; ++position) slotOf(position) = Slot{};
    heldBytes_ = 0;
    nextClaim_ = head_;
    lock.unlock();
    const PayloadOutcome outcome = readEntryPayload(archive_, entry, payload);
    lock.lock();
    paused_ = false;
    lock.unlock();
    workAvailable_.notify_all();
    return outcome;
}
