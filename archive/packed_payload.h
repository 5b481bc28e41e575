// A file's bytes on their way into an archive: where they are read from,
// what packing them gives, and why packing can fail. Both the archive writer
// and the packer of whole files speak these terms.
#pragma once

#include <cstdint>
#include <vector>

// Where a file's bytes come from.
class PayloadSource {
public:
    virtual ~PayloadSource() = default;
    // Up to `capacity` bytes: the count read, 0 at the end, -1 on failure.
    virtual std::int64_t read(unsigned char* into, std::size_t capacity) = 0;
    // Back to the first byte, to read the file again and store it.
    virtual bool rewind() = 0;
};

enum class PackOutcome {
    done,
    pastTheLimit,  // a payload or the directory would lie past the last offset the format can hold
    readFailed,    // the source failed
    changed,       // the source gave more or fewer bytes than its size
    writeFailed,   // the sink failed
    badLevel,      // zlib refused the level (or had no memory for it)
    notPackable,   // a name longer than kLongestEntryName, or a file larger than any `size` field holds
};

// A file is stored (never deflated) at or past this size: 4 GiB, which no
// `size` field can hold.
inline constexpr std::uint64_t kLargestFile = (std::uint64_t{1} << 32) - 1;

// A file packed whole, as the archive holds it.
struct PackedPayload {
    std::vector<unsigned char> bytes;  // as the archive holds them
    std::uint32_t size = 0;            // the file's length, the record's `size`
    std::uint32_t packedSize = 0;      // the record's `packedSize`: 0 when stored
};
