// Writes a DAT archive front to back: the header, each entry's payload in
// the order the entries are added, then the directory, and at the end the
// header again, now that the directory's place is known. Each file is
// deflated as it is read, so memory stays small whatever the files' sizes,
// and stored instead when deflating would not save a byte.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_stream.h"
#include "archive/packed_payload.h"

class Deflater;

// Where the archive's bytes go: written at absolute offsets, since a payload
// that deflating did not shrink is written again over its first attempt.
class ArchiveSink {
public:
    virtual ~ArchiveSink() = default;
    virtual bool writeAt(std::uint64_t offset, const unsigned char* bytes, std::size_t length) = 0;
    // Copies `length` bytes of `from` at `fromOffset` to `offset` within the
    // host, where it can; false leaves the writer to read and write them.
    virtual bool copyAt(std::uint64_t /*offset*/, const ArchiveStream& /*from*/, std::uint64_t /*fromOffset*/,
                        std::uint64_t /*length*/) {
        return false;
    }
};

// Offsets are 32-bit: no byte of an archive may lie past 2^32 - 1.
inline constexpr std::uint64_t kArchiveLimit = std::uint64_t{1} << 32;

struct PackSettings {
    int level = 6;                        // zlib's, 0 to 9; 0 stores every file
    std::uint64_t limit = kArchiveLimit;  // the archive's greatest length
};

class ArchiveWriter {
public:
    ArchiveWriter(ArchiveSink& sink, PackSettings settings);
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // Adds a file of `size` bytes (at most kLargestFile) under `name` (at
    // most kLongestEntryName bytes), deflated unless `store`. After anything
    // but done, the archive is unusable and only the outcome's cause is of
    // interest.
    PackOutcome add(std::string_view name, PayloadSource& source, std::uint64_t size, bool store);

    // Adds a file packed already (by PayloadPacker), as add would have.
    PackOutcome addPacked(std::string_view name, const PackedPayload& packed);

    // Copies an entry of another archive as it stands: `record` with every
    // byte but its offset, and its payload's `length` bytes from `payload`,
    // never inflated or deflated again.
    PackOutcome addCopied(const DirectoryEntry& record, PayloadSource& payload, std::uint64_t length);

    // Copies entries of the archive `from` that lie one right after another
    // in it, as addCopied would each, in one copy within the host. False,
    // with nothing added, where the sink cannot: they are then to be added
    // one by one, which tells what fails.
    bool addCopiedRun(std::span<const DirectoryEntry> run, const ArchiveStream& from);

    // Gives the entry added last the name field (all its bytes, those after
    // the NUL too) and the spare field of `record`: a replaced entry keeps
    // its record but for what its new payload changes.
    void keepRecordFields(const DirectoryEntry& record);

    // The four spare bytes of the header, zero unless set.
    void setHeaderSpare(const std::uint8_t (&spare)[4]);

    // Writes the directory and the header.
    PackOutcome finish();

    // The archive's length so far, and its length once finished.
    std::uint64_t length() const { return position_; }
    const std::vector<DirectoryEntry>& entries() const { return entries_; }

private:
    PackOutcome emit(const unsigned char* bytes, std::size_t length);
    PackOutcome flush();
    void rewindTo(std::uint64_t offset);
    PackOutcome deflated(PayloadSource& source, std::uint64_t size, DirectoryEntry& entry, bool& saved);
    PackOutcome stored(PayloadSource& source, std::uint64_t size);

    ArchiveSink& sink_;
    PackSettings settings_;
    std::vector<DirectoryEntry> entries_;
    std::uint8_t headerSpare_[4] = {};
    std::uint64_t position_ = kHeaderBytes;  // where the next byte goes
    // Bytes not yet handed to the sink: the sink sees few, large writes.
    std::vector<unsigned char> pending_;
    std::uint64_t pendingOffset_ = kHeaderBytes;
    std::vector<unsigned char> input_;
    std::vector<unsigned char> output_;
    bool sourceRead_ = false;     // the current file was read from, and must be rewound to read it again
    bool wholeInInput_ = false;   // input_ holds all of the current file
    bool endConfirmed_ = false;   // a read at the file's end found nothing more
    std::unique_ptr<Deflater> deflater_;
};
