/*
 * Keeps a process-wide total of inflated bytes, added to and read with relaxed atomics that impose
 * no ordering on other memory.
 */
#include "mounting/diagnostic_counters.h"

#include <atomic>

namespace diagnostics {
namespace {

std::atomic<std::uint64_t> inflatedBytes{0};

}  // namespace

std::uint64_t spanBytesInflated() {
    return inflatedBytes.load(std::memory_order_relaxed);
}

void countSpanBytesInflated(std::uint64_t bytes) {
    inflatedBytes.fetch_add(bytes, std::memory_order_relaxed);
}

}  // namespace diagnostics
