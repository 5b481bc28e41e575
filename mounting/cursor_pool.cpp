/*
 * Keeps idle inflaters, tagged with their entry, in one mutex-guarded list with the most recent at
 * the front, trimmed from the back.
 */
#include "mounting/cursor_pool.h"

#include <utility>

// Of entry `index`'s cursors whose out() lies in [from, to], picks the one furthest on. Example:
// with cursors at 100 and 300, a range of [0, 250] takes the one at 100.
std::unique_ptr<StreamCursor> CursorPool::take(std::int32_t index, std::uint64_t from, std::uint64_t to) {
    const std::lock_guard<std::mutex> lock(mutex_);
    auto best = idle_.end();
    for (auto it = idle_.begin(); it != idle_.end(); ++it) {
        const std::uint64_t at = it->cursor->out();
        if (it->index != index || at < from || at > to) continue;
        if (best == idle_.end() || at > best->cursor->out()) best = it;
    }
    if (best == idle_.end()) return nullptr;
    std::unique_ptr<StreamCursor> taken = std::move(best->cursor);
    idle_.erase(best);
    return taken;
}

bool CursorPool::copyRecent(std::int32_t index, std::uint64_t offset, std::size_t length, unsigned char* buffer) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = idle_.begin(); it != idle_.end(); ++it) {
        if (it->index != index || !it->cursor->copyRecent(offset, length, buffer)) continue;
        // A hit moves the cursor to the front, so it is dropped last.
        idle_.splice(idle_.begin(), idle_, it);
        return true;
    }
    return false;
}

void CursorPool::give(std::int32_t index, std::unique_ptr<StreamCursor> cursor) {
    std::list<Idle> dropped;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        idle_.push_front({index, std::move(cursor)});
        // Ended outside the lock: freeing an inflater is no business of the other threads.
        while (idle_.size() > capacity_) dropped.splice(dropped.begin(), idle_, std::prev(idle_.end()));
    }
}
