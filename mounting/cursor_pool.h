// The inflaters left standing where their last read ended, so that the next
// read of the same entry from there goes on instead of starting over: the
// way a file read in order reaches a mount, one request after another,
// perhaps on two threads by turns. Few are kept, for all entries together;
// the one used least recently goes first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

#include "mounting/stream_cursor.h"

class CursorPool {
public:
    explicit CursorPool(std::size_t capacity) : capacity_(capacity) {}

    // The idle inflater of entry `index` standing furthest on within
    // [from, to], taken out of the pool; nothing when none stands there.
    std::unique_ptr<StreamCursor> take(std::int32_t index, std::uint64_t from, std::uint64_t to);

    // Copies the `length` bytes of entry `index` from `offset` when an idle
    // inflater has them among its recent bytes.
    bool copyRecent(std::int32_t index, std::uint64_t offset, std::size_t length, unsigned char* buffer);

    // Keeps `cursor` for a later read of entry `index`.
    void give(std::int32_t index, std::unique_ptr<StreamCursor> cursor);

private:
    struct Idle {
        std::int32_t index;
        std::unique_ptr<StreamCursor> cursor;
    };

    std::size_t capacity_;
    std::mutex mutex_;
    std::list<Idle> idle_;  // most recently given first
};
