// The bytes of an entry read in order, inflated on a thread of their own a
// few MiB ahead of the reads, so that inflating goes on while the kernel
// copies the bytes already given and asks for the next ones. The reads in
// order are then copies out of a ring; a read elsewhere is not served here.
//
// The thread ends when the reads stop coming (the ring full, or read to its
// end, and no read for a while), when no more bytes will come, or when the
// read-ahead is destroyed, which waits for it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// How many read-aheads may run at once, for all entries together.
class InflateAheadSlots {
public:
    explicit InflateAheadSlots(int count) : free_(count) {}
    bool take();
    void give() { free_.fetch_add(1, std::memory_order_acq_rel); }

private:
    std::atomic<int> free_;
};

// What one turn of inflating gave.
struct AheadFill {
    std::size_t produced = 0;  // bytes written from the start of the room
    bool more = false;         // whether later turns may give more
    bool endVerified = false;  // the bytes reach the entry's end, and its stream checked out whole
};

class InflateAhead {
public:
    // Writes the entry's bytes from `at` into `into`, at most `room` of them.
    using Fill = std::function<AheadFill(std::uint64_t at, unsigned char* into, std::size_t room)>;

    // From `from` up to `size`, the entry's file size, in a ring of
    // `capacity` bytes. Takes a slot, given back when the thread ends.
    InflateAhead(std::uint64_t from, std::uint64_t size, std::size_t capacity, InflateAheadSlots& slots, Fill fill);
    ~InflateAhead();
    InflateAhead(const InflateAhead&) = delete;
    InflateAhead& operator=(const InflateAhead&) = delete;

    // False when no slot was free, or the ring or the thread could not be had.
    bool started() const { return thread_.joinable(); }

    // Copies the bytes [offset, end) into `buffer` when they are in the ring,
    // waiting for them when they are on their way. False when they are not
    // to be had here: the caller reads them itself.
    bool copy(std::uint64_t offset, std::uint64_t end, unsigned char* buffer);

private:
    void run();
    bool fillTurn(std::unique_lock<std::mutex>& lock);
    void waitForReadsToEnd(std::unique_lock<std::mutex>& lock);
    std::uint64_t keptFrom() const;
    void copyOut(std::uint64_t offset, std::uint64_t end, unsigned char* buffer) const;

    std::uint64_t size_;
    std::size_t capacity_;
    std::size_t turnBytes_;
    InflateAheadSlots& slots_;
    Fill fill_;

    std::mutex mutex_;
    std::condition_variable filled_;
    std::condition_variable consumed_;
    std::unique_ptr<unsigned char[]> ring_;  // each byte at its offset modulo the capacity
    std::uint64_t base_;                     // the ring holds [base_, end_)
    std::uint64_t end_;
    std::uint64_t readTo_;  // the furthest end of a read served
    bool more_ = true;
    bool endVerified_ = false;
    bool stopping_ = false;
    std::thread thread_;
};
