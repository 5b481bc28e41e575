/*
 * Packs planned files ahead of the taking thread by serving as the job of a WorkAhead ring. The
 * ring asks leftToTaker and bytesToWork about each plan position, then calls work on a worker with
 * a slot, and letGo to empty a slot. Each worker packs with its own PayloadPacker, chosen by
 * worker number, and results are kept in packed_, chosen by slot. take moves a slot's PackedFile
 * out to the caller.
 */
#include "creation/pack_ahead.h"

#include <new>
#include <utility>

#include "creation/packing_io.h"
#include "creation/source_tree.h"

namespace {

// The file read whole and its stream beside it, at most.
std::uint64_t bytesToPack(const PlannedFile& file) {
    // Twice the size: a 10 MiB file counts as 20 MiB against the byte limit.
    return file.size * 2;
}

}  // namespace

PackedFile packPlannedFile(const PlannedFile& file, PayloadPacker& packer) {
    PackedFile packed;
    SourceFile source;
    if (!source.open(file.hostPath, packed.failure)) {
        packed.opened = false;
        packed.outcome = PackOutcome::readFailed;
        return packed;
    }
    TreeFileSource whole(source);
    packed.outcome = packer.pack(whole, file.size, file.store, packed.payload);
    // Only a read failure takes the source's words; any other outcome leaves failure as it was.
    if (packed.outcome == PackOutcome::readFailed) packed.failure = source.failure();
    return packed;
}

PackAhead::PackAhead(const std::vector<PlannedFile>& files, int level, PackAheadLimits limits)
    : files_(files),
      byteLimit_(limits.bytes),
      largestFile_(limits.largestFile),
      ring_(*this, files.size(), {limits.bytes, limits.files}),
      packed_(ring_.slotCount()) {
    // Filled before the ring starts, since work picks packers_ by the worker's number.
    for (unsigned n = 0; n < limits.threads; ++n) packers_.emplace_back(level);
    ring_.start(limits.threads);
}

PackAhead::~PackAhead() {
    ring_.stop();
}

bool PackAhead::leftToTaker(std::size_t position) const {
    const PlannedFile& file = files_[position];
    // With 64 MiB of bytes, a 40 MiB file (80 MiB to pack) goes to the taker even when largestFile
    // allows it.
    return file.size > largestFile_ || bytesToPack(file) > byteLimit_;
}

std::uint64_t PackAhead::bytesToWork(std::size_t position) const {
    return bytesToPack(files_[position]);
}

std::optional<std::uint64_t> PackAhead::work(std::size_t position, std::size_t slot, unsigned worker) {
    try {
        packed_[slot] = packPlannedFile(files_[position], packers_[worker]);
    } catch (const std::bad_alloc&) {
        return std::nullopt;  // streamed by the taking thread, with little memory
    }
    // The count returned is the packed payload's size, not the estimate bytesToWork gave.
    return packed_[slot].payload.bytes.size();
}

void PackAhead::letGo(std::size_t slot) {
    packed_[slot] = PackedFile{};
}

bool PackAhead::take(std::size_t position, PackedFile& packed) {
    return ring_.take(position, [this, &packed](std::size_t slot) { packed = std::move(packed_[slot]); });
}
