#include "mounting/inflate_ahead.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

namespace {

// Long enough for any reader in the middle of a file, short enough that a
// file closed early soon gives back its ring and its slot.
constexpr auto kIdle = std::chrono::seconds(1);

}  // namespace

bool InflateAheadSlots::take() {
    int free = free_.load(std::memory_order_acquire);
    while (free > 0)
        if (free_.compare_exchange_weak(free, free - 1, std::memory_order_acq_rel)) return true;
    return false;
}

InflateAhead::InflateAhead(std::uint64_t from, std::uint64_t size, std::size_t capacity, InflateAheadSlots& slots, Fill fill)
    : size_(size),
      capacity_(std::max<std::size_t>(capacity, 4)),
      turnBytes_(capacity_ / 4),
      slots_(slots),
      fill_(std::move(fill)),
      base_(from),
      end_(from),
      readTo_(from) {
    if (!slots_.take()) return;
    ring_.reset(new (std::nothrow) unsigned char[capacity_]);
    try {
        if (ring_) thread_ = std::thread(&InflateAhead::run, this);
    } catch (const std::system_error&) {
        ring_.reset();
    }
    if (!thread_.joinable()) slots_.give();
}

InflateAhead::~InflateAhead() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    consumed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void InflateAhead::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (more_ && !stopping_ && fillTurn(lock)) {
    }
    more_ = false;
    filled_.notify_all();
    waitForReadsToEnd(lock);
    ring_.reset();
    base_ = end_;
    lock.unlock();
    slots_.give();
}

// A turn inflates at most a quarter of the ring, and never over the bytes
// just read: a request that comes late, after the one that followed it, is
// still served.
bool InflateAhead::fillTurn(std::unique_lock<std::mutex>& lock) {
    std::size_t room = 0;
    for (;;) {
        if (stopping_) return false;
        const std::uint64_t ahead = keptFrom() + capacity_ - end_;
        const std::uint64_t toRingEnd = capacity_ - end_ % capacity_;
        room = static_cast<std::size_t>(std::min({std::uint64_t{turnBytes_}, ahead, toRingEnd, size_ - end_}));
        if (room > 0) break;
        const std::uint64_t readBefore = readTo_;
        if (consumed_.wait_for(lock, kIdle) == std::cv_status::timeout && readTo_ == readBefore) return false;
    }
    const std::uint64_t at = end_;
    if (at + room > capacity_) base_ = std::max(base_, at + room - capacity_);
    unsigned char* into = ring_.get() + at % capacity_;
    lock.unlock();
    const AheadFill fill = fill_(at, into, room);
    lock.lock();
    const std::size_t produced = std::min(fill.produced, room);
    end_ = at + produced;
    endVerified_ = fill.endVerified;
    more_ = fill.more && produced == room && end_ < size_;
    filled_.notify_all();
    return true;
}

// The ring stays while reads still come for what it holds.
void InflateAhead::waitForReadsToEnd(std::unique_lock<std::mutex>& lock) {
    while (!stopping_ && readTo_ < end_) {
        const std::uint64_t readBefore = readTo_;
        if (consumed_.wait_for(lock, kIdle) == std::cv_status::timeout && readTo_ == readBefore) return;
    }
}

std::uint64_t InflateAhead::keptFrom() const {
    const std::uint64_t behind = capacity_ / 4;
    return std::max(base_, readTo_ - std::min(readTo_, behind));
}

// A read waits only for bytes the thread may write before any other read
// comes, so that it never waits on a read that may not come.
bool InflateAhead::copy(std::uint64_t offset, std::uint64_t end, unsigned char* buffer) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!ring_ || offset < base_ || end > keptFrom() + capacity_) return false;
    filled_.wait(lock, [&] { return end_ >= end || !more_; });
    if (!ring_ || offset < base_ || end > end_) return false;
    // The read that reaches the entry's end is the one to tell of a fault at the stream's end.
    if (end == size_ && !endVerified_) return false;
    copyOut(offset, end, buffer);
    if (end > readTo_) {
        readTo_ = end;
        consumed_.notify_all();
    }
    return true;
}

void InflateAhead::copyOut(std::uint64_t offset, std::uint64_t end, unsigned char* buffer) const {
    for (std::uint64_t at = offset; at < end;) {
        const auto slot = static_cast<std::size_t>(at % capacity_);
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(capacity_ - slot, end - at));
        std::memcpy(buffer + (at - offset), ring_.get() + slot, count);
        at += count;
    }
}
