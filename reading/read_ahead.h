// Payloads read and inflated ahead, on threads of their own, of the thread
// that writes them. That thread takes each payload in its turn and does
// everything a user or the disk can see itself, so nothing it prints or
// writes depends on how many threads read ahead, or on their pace.
//
// kdat-extract's Space and kdat's extract and test rely on it to hand over
// each payload in directory order, within its bound in bytes and entries.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_stream.h"
#include "archive/work_ahead.h"
#include "reading/entry_payload.h"

struct ReadAheadLimits {
    // Threads that read and inflate ahead. With one, no thread is started:
    // each payload is read on the taking thread as it is taken.
    unsigned threads = 1;
    // Buffers held for the entries after the one being taken. An entry too
    // large to fit beside the others is read by the taking thread, alone.
    std::uint64_t bytes = std::uint64_t{64} << 20;
    // Entries read or being read ahead, whatever their size.
    std::size_t entries = 1024;
};

// The threads worth reading ahead with: the machine's cores, at most 8.
unsigned coresForReadingAhead();

// The indices of every entry of a directory of `count` entries: the plan of
// a command that takes them all.
std::vector<std::int32_t> everyEntry(std::int32_t count);

class ReadAhead : private WorkAhead::Job {
public:
    // Starts reading ahead the entries of `entries` whose indices `planned`
    // holds, in ascending order: those the caller means to take. The
    // archive and the table must outlive the read-ahead; the caller may
    // correct an entry's record once it has taken its payload, never before.
    ReadAhead(const ArchiveStream& archive, const DirectoryEntry* entries, std::vector<std::int32_t> planned,
              ReadAheadLimits limits);
    ~ReadAhead() override;
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The payload of the entry at `index`, as readEntryPayload would give
    // it, once it is ready. Planned entries before it that were not taken
    // are let go of. An entry outside the plan, or one no thread has begun,
    // is read here. When memory ran out, the entry is read again with
    // nothing else held, so it fails only where it would alone.
    PayloadOutcome take(std::int32_t index, const DirectoryEntry& entry, EntryPayload& payload);

    // Stops and joins the threads; the entry each was reading is finished
    // first. Taking still works afterwards, on this thread. Called again, it
    // does nothing.
    void stop();

private:
    struct Read {
        PayloadOutcome outcome = PayloadOutcome::ready;
        EntryPayload payload;
    };

    std::uint64_t bytesToWork(std::size_t position) const override;
    std::optional<std::uint64_t> work(std::size_t position, std::size_t slot, unsigned worker) override;
    void letGo(std::size_t slot) override;
    std::size_t positionOf(std::int32_t index) const;
    PayloadOutcome readAlone(const DirectoryEntry& entry, EntryPayload& payload);

    const ArchiveStream& archive_;
    const DirectoryEntry* entries_;
    const std::vector<std::int32_t> planned_;
    WorkAhead ring_;
    std::vector<Read> reads_;  // by the ring's slot
};
