// Compressed entries small enough, inflated whole and kept, up to a bound in
// bytes; the entry used least recently goes first. An entry's first reads,
// on however many threads at once, inflate it once: the first inflates, the
// others wait for its outcome.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "reading/entry_payload.h"
#include "reading/read_verdicts.h"

struct DecodedEntry {
    PayloadBuffer bytes;
    std::uint32_t length = 0;
};

// An entry inflated whole: its bytes when sound, and the verdict.
struct WholeEntry {
    std::shared_ptr<const DecodedEntry> decoded;
    EntryRead verdict;
};

class DecodedCache {
public:
    explicit DecodedCache(std::uint64_t capacity) : capacity_(capacity) {}

    // The entry at `index`, from the cache, or from `inflate`, whose sound
    // outcome is kept when it fits.
    WholeEntry get(std::int32_t index, const std::function<WholeEntry()>& inflate);

    std::uint64_t heldBytes() const;
    // From now on holds at most `capacity` bytes, the least recently used let go of first.
    void shrinkTo(std::uint64_t capacity);

private:
    struct Held {
        std::int32_t index;
        std::shared_ptr<const DecodedEntry> decoded;
    };

    WholeEntry inflateFirst(std::int32_t index, std::promise<WholeEntry>& promise,
                            const std::function<WholeEntry()>& inflate);
    void keep(std::int32_t index, const std::shared_ptr<const DecodedEntry>& decoded);
    void trim();

    std::uint64_t capacity_;
    mutable std::mutex mutex_;
    std::list<Held> recent_;  // most recently used first
    std::unordered_map<std::int32_t, std::list<Held>::iterator> held_;
    std::unordered_map<std::int32_t, std::shared_future<WholeEntry>> inflating_;
    std::uint64_t heldBytes_ = 0;
};
