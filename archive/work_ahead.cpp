/*
 * Runs a plan's items ahead of their turn on worker threads, for one taking thread that consumes
 * them in order. Workers claim positions at `nextClaim_` and run the job outside the lock, while
 * the taker takes at `head_`. Positions between the two occupy ring slots, and `canClaim` bounds
 * them by slot count and held bytes. All counters and slot states are shared under `mutex_`, with
 * `workAvailable_` waking workers and `slotFinished_` waking the taker. `start` must come before
 * any worker runs, and `stop` (also run by the destructor) joins them.
 */
#include "archive/work_ahead.h"

#include <algorithm>
#include <system_error>

#include "platform/memory_release.h"

WorkAhead::WorkAhead(Job& job, std::size_t count, WorkAheadLimits limits)
    : job_(job), count_(count), byteLimit_(limits.bytes), slots_(std::max<std::size_t>(limits.items, 1)) {}

WorkAhead::~WorkAhead() {
    stop();
}

void WorkAhead::start(unsigned threads) {
    // With no workers, `nextClaim_` never passes `head_`, so every `take` returns false and the
    // taker does each item.
    if (threads < 2 || count_ < 2) return;
    platform::releaseLargeBlocksWhenFreed();
    try {
        // If a thread cannot be created, those already started stay in `workers_` and are joined
        // by `stop`.
        for (unsigned n = 0; n < threads; ++n) workers_.emplace_back([this, n] { workOn(n); });
    } catch (const std::system_error&) {
        // Fewer threads than asked for, or none: the taking thread does
        // whatever no worker has begun.
    }
}

void WorkAhead::stop() {
    {
        const std::lock_guard lock(mutex_);
        // Set under the lock so a worker between its predicate check and its wait cannot miss the
        // notify.
        stopping_ = true;
    }
    workAvailable_.notify_all();
    // Workers check `stopping_` only between items, so each join waits for the item in hand.
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
}

bool WorkAhead::canClaim() const {
    // The ring is full when claimed-but-untaken positions fill every slot: with 4 slots, `head_` 3
    // and `nextClaim_` 7, nothing more is claimed.
    if (paused_ || nextClaim_ >= count_ || nextClaim_ - head_ >= slots_.size()) return false;
    // An item larger than `byteLimit_` alone is never claimed by a worker; the taker does it when
    // its turn comes.
    return job_.leftToTaker(nextClaim_) || heldBytes_ + job_.bytesToWork(nextClaim_) <= byteLimit_;
}

// Waking a worker costs two system calls, and small items free the look-
// ahead one at a time: the idle workers wait until half of it is free, then
// fill it in one go. An empty look-ahead wakes them at once.
bool WorkAhead::worthWakingWorkers() const {
    if (idleWorkers_ == 0 || !canClaim()) return false;
    // With 8 slots, 4 in use and at most half the bytes held, it counts as half free.
    const bool halfFree = nextClaim_ - head_ <= slots_.size() / 2 && heldBytes_ <= byteLimit_ / 2;
    return halfFree || nextClaim_ == head_;
}

void WorkAhead::wakeWorkersIfWorthIt(std::unique_lock<std::mutex>& lock) {
    const bool wake = worthWakingWorkers();
    lock.unlock();
    // Notifying after unlocking spares woken workers an immediate block on the mutex.
    if (wake) workAvailable_.notify_all();
}

// The workers tell the taking thread of finished items only while it waits.
void WorkAhead::waitAsTaker(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done) {
    takerWaiting_ = true;
    slotFinished_.wait(lock, done);
    takerWaiting_ = false;
}

void WorkAhead::letGoOf(std::size_t slot) {
    heldBytes_ -= slots_[slot].heldBytes;
    job_.letGo(slot);
    slots_[slot] = Slot{};
}

void WorkAhead::workOn(unsigned worker) {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Only workers actually waiting count as idle, which is what `worthWakingWorkers` relies
        // on.
        if (!stopping_ && !canClaim()) {
            ++idleWorkers_;
            workAvailable_.wait(lock, [this] { return stopping_ || canClaim(); });
            --idleWorkers_;
        }
        if (stopping_) return;
        const std::size_t position = nextClaim_++;
        const std::size_t index = slotOf(position);
        Slot& slot = slots_[index];
        if (job_.leftToTaker(position)) {
            // A slot left to the taker still occupies the ring until the taker passes it.
            slot.state = SlotState::forTaker;
            continue;
        }
        slot.state = SlotState::working;
        slot.heldBytes = job_.bytesToWork(position);
        heldBytes_ += slot.heldBytes;
        ++workingNow_;
        lock.unlock();

        const std::optional<std::uint64_t> held = job_.work(position, index, worker);

        lock.lock();
        // The estimate is replaced by what the result really holds; no result means 0 bytes and
        // the taker does the item.
        heldBytes_ = heldBytes_ - slot.heldBytes + held.value_or(0);
        slot.heldBytes = held.value_or(0);
        slot.state = held ? SlotState::done : SlotState::forTaker;
        --workingNow_;
        if (takerWaiting_) slotFinished_.notify_one();
    }
}

bool WorkAhead::take(std::size_t position, const std::function<void(std::size_t slot)>& handOver) {
    std::unique_lock lock(mutex_);
    // An out-of-turn or past-the-end call changes nothing.
    if (position != head_ || head_ >= count_) return false;
    bool handedOver = false;
    if (head_ < nextClaim_) {
        const std::size_t slot = slotOf(head_);
        waitAsTaker(lock, [this, slot] { return slots_[slot].state != SlotState::working; });
        if (slots_[slot].state == SlotState::done) {
            handOver(slot);
            handedOver = true;
        }
        letGoOf(slot);
    } else {
        // Claiming it keeps a worker from beginning it later.
        nextClaim_ = head_ + 1;  // not begun: the taker does it rather than wait for a worker
    }
    ++head_;
    wakeWorkersIfWorthIt(lock);
    return handedOver;
}

void WorkAhead::letGoBefore(std::size_t position) {
    std::unique_lock lock(mutex_);
    while (head_ < std::min(position, count_)) {
        const std::size_t slot = slotOf(head_);
        waitAsTaker(lock, [this, slot] { return slots_[slot].state != SlotState::working; });
        letGoOf(slot);
        ++head_;
    }
    // When `head_` passed positions never claimed, workers resume from `head_`.
    nextClaim_ = std::max(nextClaim_, head_);
    wakeWorkersIfWorthIt(lock);
}

void WorkAhead::runAlone(const std::function<void()>& alone) {
    std::unique_lock lock(mutex_);
    paused_ = true;
    waitAsTaker(lock, [this] { return workingNow_ == 0; });
    // Every claimed result is dropped and claiming restarts at `head_`, so those items are done
    // again after `alone`.
    for (std::size_t position = head_; position < nextClaim_; ++position) letGoOf(slotOf(position));
    nextClaim_ = head_;
    lock.unlock();
    alone();
    lock.lock();
    paused_ = false;
    lock.unlock();
    workAvailable_.notify_all();
}
