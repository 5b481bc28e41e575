#include "creation/pack_ahead.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "creation/packing_io.h"
#include "creation/source_tree.h"
#include "platform/memory_release.h"

namespace {

// The file read whole and its stream beside it, at most.
std::uint64_t bytesToPack(const PlannedFile& file) {
    return file.size * 2;
}

}  // namespace

PackedFile packPlannedFile(const PlannedFile& file, PayloadPacker& packer) {
    PackedFile packed;
    SourceFile source;
    if (!source.open(file.hostPath, packed.failure)) {
        packed.opened = false;
        packed.outcome = PackOutcome::readFailed;
        return packed;
    }
    TreeFileSource whole(source);
    packed.outcome = packer.pack(whole, file.size, file.store, packed.payload);
    if (packed.outcome == PackOutcome::readFailed) packed.failure = source.failure();
    return packed;
}

PackAhead::PackAhead(const std::vector<PlannedFile>& files, int level, PackAheadLimits limits)
    : files_(files),
      byteLimit_(limits.bytes),
      largestFile_(limits.largestFile),
      slots_(std::max<std::size_t>(limits.files, 1)) {
    if (limits.threads < 2 || files_.size() < 2) return;
    platform::releaseLargeBlocksWhenFreed();
    try {
        for (unsigned n = 0; n < limits.threads; ++n) workers_.emplace_back([this, level] { work(level); });
    } catch (const std::system_error&) {
        // Fewer threads than asked for, or none: the taking thread packs
        // whatever no worker has begun.
    }
}

PackAhead::~PackAhead() {
    stop();
}

void PackAhead::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workAvailable_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
}

bool PackAhead::leftToTaker(const PlannedFile& file) const {
    return file.size > largestFile_ || bytesToPack(file) > byteLimit_;
}

bool PackAhead::canClaim() const {
    if (nextClaim_ >= files_.size() || nextClaim_ - head_ >= slots_.size()) return false;
    const PlannedFile& file = files_[nextClaim_];
    return leftToTaker(file) || heldBytes_ + bytesToPack(file) <= byteLimit_;
}

// Waking a worker costs two system calls, and small files free the look-
// ahead a file at a time: idle workers wait until half of it is free, then
// fill it in one go. An empty look-ahead wakes them at once.
bool PackAhead::worthWakingWorkers() const {
    if (idleWorkers_ == 0 || !canClaim()) return false;
    const bool halfFree = nextClaim_ - head_ <= slots_.size() / 2 && heldBytes_ <= byteLimit_ / 2;
    return halfFree || nextClaim_ == head_;
}

void PackAhead::work(int level) {
    PayloadPacker packer(level);
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!stopping_ && !canClaim()) {
            ++idleWorkers_;
            workAvailable_.wait(lock, [this] { return stopping_ || canClaim(); });
            --idleWorkers_;
        }
        if (stopping_) return;
        const std::size_t position = nextClaim_++;
        const PlannedFile& file = files_[position];
        Slot& slot = slotOf(position);
        if (leftToTaker(file)) {
            slot.state = SlotState::forTaker;
            continue;
        }
        slot.state = SlotState::packing;
        slot.heldBytes = bytesToPack(file);
        heldBytes_ += slot.heldBytes;
        lock.unlock();

        PackedFile packed;
        bool packedHere = true;
        try {
            packed = packPlannedFile(file, packer);
        } catch (const std::bad_alloc&) {
            packedHere = false;  // streamed by the taking thread, with little memory
        }

        lock.lock();
        const std::uint64_t held = packedHere ? packed.payload.bytes.size() : 0;
        heldBytes_ = heldBytes_ - slot.heldBytes + held;
        slot.heldBytes = held;
        slot.packed = std::move(packed);
        slot.state = packedHere ? SlotState::ready : SlotState::forTaker;
        if (takerWaiting_) slotFinished_.notify_one();
    }
}

bool PackAhead::take(std::size_t position, PackedFile& packed) {
    std::unique_lock lock(mutex_);
    if (position != head_) return false;  // out of turn: the caller packs it
    bool ready = false;
    if (head_ < nextClaim_) {
        Slot& slot = slotOf(head_);
        takerWaiting_ = true;
        slotFinished_.wait(lock, [&slot] { return slot.state != SlotState::packing; });
        takerWaiting_ = false;
        ready = slot.state == SlotState::ready;
        if (ready) packed = std::move(slot.packed);
        heldBytes_ -= slot.heldBytes;
        slot = Slot{};
    } else {
        nextClaim_ = head_ + 1;  // not begun: the caller packs it rather than wait for a worker
    }
    ++head_;
    const bool wake = worthWakingWorkers();
    lock.unlock();
    if (wake) workAvailable_.notify_all();
    return ready;
}
