// Work on an archive's entries or files done ahead of their turn, on
// threads of their own, for one thread that takes the results in the order
// of a plan. That thread does everything a user or the disk can see itself,
// so nothing it shows depends on how many threads work ahead, or on their
// pace. The read-ahead (reading and inflating entries) and the pack-ahead
// (reading and deflating files) are this ring, each with its own job.
//
// What is held ahead is bounded in bytes and in items. An item the bound
// has no room for waits; one the job leaves to the taker, or one no worker
// has begun when its turn comes, is done by the taker itself.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct WorkAheadLimits {
    // What the items worked on or done ahead hold at once.
    std::uint64_t bytes = 0;
    // Items worked on or done ahead, whatever their size: the ring's slots.
    std::size_t items = 1;
};

class WorkAhead {
public:
    // What is done to each item of the plan. The job keeps each result
    // itself, by the slot the ring gives it, until the ring hands it over
    // or lets go of it.
    class Job {
    public:
        virtual ~Job() = default;
        // Whether the item at `position` is never worked on ahead, but left
        // to the taker. Asked under the ring's lock.
        virtual bool leftToTaker(std::size_t /*position*/) const { return false; }
        // The most bytes working on the item holds at once. Asked under the lock.
        virtual std::uint64_t bytesToWork(std::size_t position) const = 0;
        // Works on the item, on worker `worker` and without the lock, and
        // keeps the result in `slot`: the bytes the result holds, or nothing
        // when the item is left to the taker after all.
        virtual std::optional<std::uint64_t> work(std::size_t position, std::size_t slot, unsigned worker) = 0;
        // Lets go of the result kept in `slot`, if any. Under the lock.
        virtual void letGo(std::size_t slot) = 0;
    };

    // A ring for the `count` items of a plan. No thread works before start.
    WorkAhead(Job& job, std::size_t count, WorkAheadLimits limits);
    ~WorkAhead();
    WorkAhead(const WorkAhead&) = delete;
    WorkAhead& operator=(const WorkAhead&) = delete;

    // The slots a job keeps results in, numbered from 0.
    std::size_t slotCount() const { return slots_.size(); }

    // Starts `threads` workers (numbered from 0); none for fewer than two,
    // or for a plan of fewer than two items: the taker then does it all.
    void start(unsigned threads);

    // Takes the item at `position` when it is the next in the plan: true
    // when a worker did it, once `handOver` has been given its slot (under
    // the lock, before the slot is let go of); false when the item is the
    // taker's to do: out of turn, not begun, or left to it. Waits for a
    // worker that is on it.
    bool take(std::size_t position, const std::function<void(std::size_t slot)>& handOver);

    // Lets go of the items before `position` that were not taken, waiting
    // for those still being worked on.
    void letGoBefore(std::size_t position);

    // Runs `alone` on this thread with no worker working and nothing held
    // ahead: what was done ahead is let go of, to be done again after it.
    void runAlone(const std::function<void()>& alone);

    // Stops and joins the workers; the item each was on is finished first.
    // Taking still works afterwards. Called again, it does nothing.
    void stop();

private:
    enum class SlotState { idle, working, done, forTaker };
    struct Slot {
        SlotState state = SlotState::idle;
        std::uint64_t heldBytes = 0;
    };

    std::size_t slotOf(std::size_t position) const { return position % slots_.size(); }
    bool canClaim() const;
    bool worthWakingWorkers() const;
    void wakeWorkersIfWorthIt(std::unique_lock<std::mutex>& lock);
    void waitAsTaker(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done);
    void letGoOf(std::size_t slot);
    void workOn(unsigned worker);

    Job& job_;
    const std::size_t count_;
    const std::uint64_t byteLimit_;

    std::mutex mutex_;
    std::condition_variable workAvailable_;  // the workers wait on it
    std::condition_variable slotFinished_;   // the taking thread waits on it
    std::vector<Slot> slots_;                // a ring: the slot of plan position p is p % size
    std::size_t head_ = 0;                   // the plan position taken next
    std::size_t nextClaim_ = 0;              // the plan position a worker begins next
    std::size_t workingNow_ = 0;
    std::size_t idleWorkers_ = 0;
    bool takerWaiting_ = false;
    std::uint64_t heldBytes_ = 0;            // by the slots from head_ on
    bool paused_ = false;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};
