// Work on many independent items spread over threads: each item is taken
// once, by whichever thread is free, and its result kept by its position,
// so what the caller does with the results never depends on the threads.
#pragma once

#include <cstddef>
#include <functional>

// Calls `work` with every position from 0 to `count` - 1, on `threads`
// threads (this one among them). An exception thrown by `work` is thrown
// again here, once every thread has stopped.
void forEachInParallel(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work);
