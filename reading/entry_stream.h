// Reading one entry's payload a chunk at a time: positioned reads of the
// archive, zlib's streaming inflater for a compressed entry, and each chunk
// of the file's bytes handed on as soon as it is ready. Its memory is a few
// chunks whatever the entry's size, which may be up to 4 GiB. The ways to
// read an entry (reading/entry_reader.h) build on it.
//
// kdat relies on it for every entry too large to read whole, with the same
// verdicts as the whole read: the stream's check value verified, a stream
// that holds more or fewer bytes than the entry's size told apart from a
// corrupt one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "archive/archive_format.h"
#include "archive/archive_stream.h"

// Takes the next bytes of the file; false stops the reading (the output
// failed, or went away).
using ChunkSink = std::function<bool(const unsigned char* bytes, std::size_t length)>;

// The bytes read at once from the archive, and inflated at once.
constexpr std::size_t kStreamChunkBytes = std::size_t{1} << 20;

// Entries that take more than this to read whole (the stream and the file's
// bytes together) are read in chunks by kdat. Below it the whole read is as
// fast or faster (one read, one call to the inflater, which libdeflate
// speeds up); above it the whole read's buffers are what grows.
constexpr std::uint64_t kWholeReadLimit = std::uint64_t{8} << 20;

// True when kdat reads the entry in chunks rather than whole.
bool readInChunks(const DirectoryEntry& entry);

enum class StreamOutcome {
    whole,            // the sink took the file's `size` bytes
    shortStream,      // the stream ended, sound, after `produced` bytes, fewer than `size`
    longStream,       // a sound stream of `inflatedLength` bytes, more than `size`
    corrupt,          // the stream is damaged, cut short, or asks for a preset dictionary
    missingData,      // the archive ended before the payload did
    notEnoughMemory,  // a chunk, or the inflater's working memory, could not be had
    sinkStopped,      // the sink asked to stop
};

struct StreamResult {
    StreamOutcome outcome = StreamOutcome::whole;
    std::uint64_t produced = 0;        // bytes the sink took
    std::uint64_t inflatedLength = 0;  // for longStream: all the stream holds
};

// An entry's file bytes pulled a chunk at a time by its caller, so that two
// entries can be read in step. No more than `size` bytes are handed out: a
// stream that holds more is inflated on to its end, into nothing, to tell a
// long stream from a corrupt one. A payload that lies past the end of the
// archive, as far as its length last taken tells, gives no chunk at all. It
// changes nothing in `archive`; the archive and the record must outlive it.
class EntryChunks {
public:
    EntryChunks(const ArchiveStream& archive, const DirectoryEntry& entry, std::size_t chunkBytes = kStreamChunkBytes);
    ~EntryChunks();
    EntryChunks(const EntryChunks&) = delete;
    EntryChunks& operator=(const EntryChunks&) = delete;

    // The next chunk of the file's bytes, of at most `chunkBytes`, valid
    // until the next call; false at the end, when result() tells how the
    // reading ended. None of the chunks is empty.
    bool next(const unsigned char*& bytes, std::size_t& length);
    // `produced` counts the bytes handed out so far; the outcome is final
    // only once next() has returned false.
    StreamResult result() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
