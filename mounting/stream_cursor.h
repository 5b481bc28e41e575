// An inflater standing somewhere in a compressed entry's stream. The stream's
// deflate data is inflated raw, past the zlib header, so that the inflater can
// be set down at any checkpoint: a block boundary, the bits of the byte
// before it that belong to the next block, and the window of bytes the next
// blocks may copy from.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_stream.h"

// Where the inflater can start over without what came before.
struct StreamCheckpoint {
    std::uint64_t out = 0;              // file bytes before it
    std::uint64_t in = 0;               // stream bytes wholly before it, from the stream's first byte
    int bits = 0;                       // bits at the top of the byte before `in` that the next block starts with
    std::vector<unsigned char> window;  // the last bytes before it, as far back as a copy may reach
};

enum class StreamStep {
    inflated,         // some bytes, or a block boundary, or both
    ended,            // the deflate data ended; its check value follows it
    corrupt,          // damaged, or cut short within the payload
    missingData,      // the archive ended before the payload did
    notEnoughMemory,  // the inflater's working memory
};

// True when the stream's two-byte header is one zlib reads: deflate, a window
// of at most 32 KiB, and no preset dictionary.
bool usableStreamHeader(const unsigned char (&header)[2]);

// The header's bytes: the checkpoint every entry's index starts with.
inline constexpr std::uint64_t kStreamHeaderBytes = 2;

class StreamCursor {
public:
    // For the payload of `entry`. started() tells whether the inflater got
    // its memory.
    StreamCursor(const ArchiveStream& archive, const DirectoryEntry& entry);
    ~StreamCursor();
    StreamCursor(const StreamCursor&) = delete;
    StreamCursor& operator=(const StreamCursor&) = delete;

    bool started() const { return started_; }

    // Sets the inflater down at `point`.
    StreamStep resumeAt(const StreamCheckpoint& point);

    // Inflates at most `room` (above 0) bytes into `into`, stopping early at
    // the end of a block; `produced` tells how many came.
    StreamStep step(unsigned char* into, std::size_t room, std::size_t& produced);

    // After a step: at the end of a block that is not the stream's last.
    bool atBlockBoundary() const;
    // Here, as a checkpoint. Only at a block boundary.
    void markCheckpoint(StreamCheckpoint& point);

    std::uint64_t out() const { return out_; }
    // After the deflate data ended: where in the stream its check value lies.
    std::uint64_t streamEnd() const { return in_ - stream_.avail_in; }

    // Where bytes inflated only to move forward go: among the recent bytes,
    // `room` of them in a row.
    unsigned char* recentRoom(std::size_t& room);
    // Copies the `length` bytes from `offset` when they are among the recent
    // bytes: a request that came late, after the one that followed it.
    bool copyRecent(std::uint64_t offset, std::size_t length, unsigned char* buffer) const;
    static constexpr std::size_t kRecentBytes = std::size_t{256} << 10;

private:
    bool refill();
    void keepRecent(const unsigned char* bytes, std::size_t produced);

    const ArchiveStream& archive_;
    std::uint32_t payloadOffset_;
    std::uint32_t streamLength_;
    z_stream stream_{};
    bool started_ = false;
    std::uint64_t in_ = 0;  // stream bytes read into `input_` so far
    std::uint64_t out_ = 0;
    std::unique_ptr<unsigned char[]> input_;
    // The last bytes inflated, each at its offset modulo its length, from
    // `recentFrom_` (where the cursor was set down, at the latest) up to `out_`.
    std::unique_ptr<unsigned char[]> recent_;
    std::uint64_t recentFrom_ = 0;
};
