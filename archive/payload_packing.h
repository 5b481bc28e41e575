// One file packed whole in memory, byte for byte as ArchiveWriter::add packs
// it while streaming: deflated at the level unless told to store it, and
// stored when deflating would not save a byte. What kdat create packs ahead
// on other threads, and what replaces a single entry of an archive.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "archive/packed_payload.h"

class Deflater;

class PayloadPacker {
public:
    explicit PayloadPacker(int level);
    ~PayloadPacker();
    PayloadPacker(const PayloadPacker&) = delete;
    PayloadPacker& operator=(const PayloadPacker&) = delete;

    // Reads all `size` bytes of `source` (at most kLargestFile) and packs
    // them into `packed`. The outcome is one of done, readFailed, changed
    // (more or fewer bytes than `size`), badLevel and notPackable, as add's.
    PackOutcome pack(PayloadSource& source, std::uint64_t size, bool store, PackedPayload& packed);

private:
    bool deflated(const std::vector<unsigned char>& input, PackedPayload& packed, PackOutcome& outcome);

    int level_;
    std::unique_ptr<Deflater> deflater_;
};
