// Files packed ahead, on threads of their own, of the thread that writes the
// archive. That thread takes each file in plan order and writes it itself,
// so the archive, the progress line and the first error are the same
// whatever the number of threads, and whatever their pace.
//
// A file too large to hold whole, or one no worker has begun when its turn
// comes, is left to the writing thread, which packs it streaming.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "archive/payload_packing.h"
#include "archive/work_ahead.h"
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

class PackAhead : private WorkAhead::Job {
public:
    // Starts packing ahead the files of `files` (which must outlive it), at
    // zlib's `level`.
    PackAhead(const std::vector<PlannedFile>& files, int level, PackAheadLimits limits);
    ~PackAhead() override;
    PackAhead(const PackAhead&) = delete;
    PackAhead& operator=(const PackAhead&) = delete;

    // The file at `position` of the plan, taken in ascending order, each
    // once: true with `packed` when a worker packed it, false when it is the
    // caller's to pack.
    bool take(std::size_t position, PackedFile& packed);

private:
    bool leftToTaker(std::size_t position) const override;
    std::uint64_t bytesToWork(std::size_t position) const override;
    std::optional<std::uint64_t> work(std::size_t position, std::size_t slot, unsigned worker) override;
    void letGo(std::size_t slot) override;

    const std::vector<PlannedFile>& files_;
    const std::uint64_t byteLimit_;
    const std::uint64_t largestFile_;
    std::deque<PayloadPacker> packers_;  // one a worker: each keeps its deflate state from file to file
    WorkAhead ring_;
    std::vector<PackedFile> packed_;     // by the ring's slot
};
