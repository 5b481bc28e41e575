/*
 * Spreads positions over helper threads and the calling thread, each claiming the next position
 * from a shared atomic counter until the count is passed or a failure sets stop. With `threads` of
 * 0 or 1, everything runs here. The first exception is kept and rethrown after every helper has
 * joined.
 */
#include "comparison/in_parallel.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

void forEachInParallel(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    std::mutex failureMutex;
    const auto takeItems = [&] {
        // next++ hands out each position once. After stop, items already running finish, but no
        // new ones start.
        for (std::size_t position = next++; position < count && !stop; position = next++) {
            try {
                work(position);
            } catch (...) {
                const std::lock_guard lock(failureMutex);
                if (!failure) failure = std::current_exception();
                stop = true;
            }
        }
    };
    std::vector<std::thread> helpers;
    try {
        // n starts at 1 because the caller is one of the threads; there are never more threads
        // than items.
        for (unsigned n = 1; n < threads && n < count; ++n) helpers.emplace_back(takeItems);
    } catch (const std::system_error&) {
        // Fewer threads than asked for: the others take more items each.
    }
    takeItems();
    for (std::thread& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
}
