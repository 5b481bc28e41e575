/*
 * Holds inflated entries in a recency list, with a map from index to list position and a running
 * byte total. A second map keeps a shared future for each entry being inflated, so reads that
 * arrive together wait on a single inflation. keep and trim run under the mutex their callers
 * hold.
 */
#include "mounting/decoded_cache.h"

#include <algorithm>

#include <exception>
#include <new>

WholeEntry DecodedCache::get(std::int32_t index, const std::function<WholeEntry()>& inflate) {
    std::promise<WholeEntry> promise;
    std::shared_future<WholeEntry> underWay;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (const auto found = held_.find(index); found != held_.end()) {
            recent_.splice(recent_.begin(), recent_, found->second);
            return {found->second->decoded, {}};
        }
        if (const auto found = inflating_.find(index); found != inflating_.end()) underWay = found->second;
        else inflating_.emplace(index, promise.get_future().share());
    }
    // A waiter gets the first reader's WholeEntry, or that reader's exception rethrown.
    if (underWay.valid()) return underWay.get();
    return inflateFirst(index, promise, inflate);
}

// The waiters get what the first read got, a lack of memory included.
WholeEntry DecodedCache::inflateFirst(std::int32_t index, std::promise<WholeEntry>& promise,
                                      const std::function<WholeEntry()>& inflate) {
    WholeEntry whole;
    try {
        whole = inflate();
    } catch (...) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            // The index leaves inflating_ before the promise is settled, so a later read starts a
            // fresh inflation.
            inflating_.erase(index);
        }
        promise.set_exception(std::current_exception());
        throw;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        inflating_.erase(index);
        if (whole.decoded) keep(index, whole.decoded);
    }
    promise.set_value(whole);
    return whole;
}

// An entry larger than the whole cache is read and let go.
void DecodedCache::keep(std::int32_t index, const std::shared_ptr<const DecodedEntry>& decoded) {
    // An entry whose length exceeds the capacity is returned to its reader but never held.
    if (decoded->length > capacity_) return;
    try {
        recent_.push_front({index, decoded});
        held_.emplace(index, recent_.begin());
    } catch (const std::bad_alloc&) {
        // Undoes a push that succeeded when the map insert that followed it ran out of memory.
        if (!recent_.empty() && recent_.front().decoded == decoded) recent_.pop_front();
        return;
    }
    heldBytes_ += decoded->length;
    trim();
}

void DecodedCache::trim() {
    // Drops the oldest entries until the total fits. Example: with capacity 100 holding 60
    // (oldest) and 30, shrinkTo(50) drops the 60 and keeps the 30.
    while (heldBytes_ > capacity_) {
        const Held& oldest = recent_.back();
        heldBytes_ -= oldest.decoded->length;
        held_.erase(oldest.index);
        recent_.pop_back();
    }
}

void DecodedCache::shrinkTo(std::uint64_t capacity) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // The capacity can only fall here; shrinkTo(0) empties the cache.
    capacity_ = std::min(capacity_, capacity);
    trim();
}

std::uint64_t DecodedCache::heldBytes() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return heldBytes_;
}
