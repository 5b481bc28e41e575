// Files packed ahead, on threads of their own, of the thread that writes the
// archive. That thread takes each file in plan order and writes it itself,
// so the archive, the progress line and the first error are the same
// whatever the number of threads, and whatever their pace.
//
// A file too large to hold whole, or one no worker has begun when its turn
// comes, is left to the writing thread, which packs it streaming.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/payload_packing.h"
#include "creation/create_plan.h"

struct PackAheadLimits {
    // Threads that pack ahead. With one, no thread is started.
    unsigned threads = 1;
    // What the files packed or being packed ahead hold, read and deflated.
    std::uint64_t bytes = std::uint64_t{64} << 20;
    // Files packed or being packed ahead, whatever their size.
    std::size_t files = 1024;
    // Larger files are never held whole: the writing thread streams them.
    std::uint64_t largestFile = std::uint64_t{8} << 20;
};

// A planned file packed whole, or why it could not be.
struct PackedFile {
    PackOutcome outcome = PackOutcome::done;
    bool opened = true;   // false when it could not be opened; outcome is then readFailed
    std::string failure;  // the host's words, when it could not be opened or read
    PackedPayload payload;
};

// Packs one planned file on its own, exactly as kdat create packs it.
PackedFile packPlannedFile(const PlannedFile& file, PayloadPacker& packer);

class PackAhead {
public:
    // Starts packing ahead the files of `files` (which must outlive it), at
    // zlib's `level`.
    PackAhead(const std::vector<PlannedFile>& files, int level, PackAheadLimits limits);
    ~PackAhead();
    PackAhead(const PackAhead&) = delete;
    PackAhead& operator=(const PackAhead&) = delete;

    // The file at `position` of the plan, taken in ascending order, each
    // once: true with `packed` when a worker packed it, false when it is the
    // caller's to pack.
    bool take(std::size_t position, PackedFile& packed);

private:
    enum class SlotState { idle, packing, ready, forTaker };
    struct Slot {
        SlotState state = SlotState::idle;
        PackedFile packed;
        std::uint64_t heldBytes = 0;
    };

    Slot& slotOf(std::size_t position) { return slots_[position % slots_.size()]; }
    bool leftToTaker(const PlannedFile& file) const;
    bool canClaim() const;
    bool worthWakingWorkers() const;
    void work(int level);
    void stop();

    const std::vector<PlannedFile>& files_;
    const std::uint64_t byteLimit_;
    const std::uint64_t largestFile_;

    std::mutex mutex_;
    std::condition_variable workAvailable_;  // the workers wait on it
    std::condition_variable slotFinished_;   // the taking thread waits on it
    std::vector<Slot> slots_;                // a ring: the slot of plan position p is p % size
    std::size_t head_ = 0;                   // the plan position taken next
    std::size_t nextClaim_ = 0;              // the plan position a worker begins next
    std::size_t idleWorkers_ = 0;
    bool takerWaiting_ = false;
    std::uint64_t heldBytes_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};
