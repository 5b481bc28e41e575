// How the payloads of an archive's records lie against one another and
// against the header and the directory. A game may point two names at one
// payload by design: records with the same offset and payload length share
// it. Any other overlap, and a payload over the header or the directory, is
// a record no writer of the format makes; and a payload read again and again
// is how a small archive unpacks into an enormous tree.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "archive/loaded_archive.h"

class PayloadOverlaps {
public:
    // Looks at the records at `indices` (each once, in any order) of
    // `archive`, whose file is `fileLength` bytes long. A payload of no bytes
    // overlaps nothing, nor does one that reaches past the end of the file,
    // which is a fault of its own. Sorted by offset, then swept: O(n log n).
    PayloadOverlaps(const LoadedArchive& archive, std::uint64_t fileLength, const std::vector<std::int32_t>& indices);
    // The same for every record of the directory.
    PayloadOverlaps(const LoadedArchive& archive, std::uint64_t fileLength);

    // Groups of two or more records sharing one payload, in the order of
    // their offsets; each group's records in directory order.
    std::size_t sharedGroups() const { return groupStarts_.size(); }
    std::span<const std::int32_t> sharedGroup(std::size_t group) const;
    // The records that share an earlier record's payload: every record of a
    // group but its first.
    std::uint64_t sharingCount() const { return sharing_; }

    // A record whose payload the record at `index` overlaps without sharing
    // it (one of them, when there are several); -1 for none.
    std::int32_t overlapsWith(std::int32_t index) const;
    bool overHeader(std::int32_t index) const;
    bool overDirectory(std::int32_t index) const;
    // Any of the three.
    bool overlapsAny(std::int32_t index) const { return places_[static_cast<std::size_t>(index)] != 0 || overlapsWith(index) >= 0; }

    // Whether two of the records looked at share or overlap payloads: some
    // bytes of the archive would be read and written more than once.
    bool bytesReused() const { return sharing_ > 0 || overlapping_ > 0; }

private:
    struct Span;
    void sweep(const std::vector<Span>& spans);
    void markOverlap(std::span<const Span> group, std::int32_t other);

    std::vector<std::int32_t> other_;   // by record: see overlapsWith
    std::vector<std::uint8_t> places_;  // by record: kOverHeader, kOverDirectory
    std::vector<std::int32_t> groupMembers_;
    std::vector<std::size_t> groupStarts_;  // into groupMembers_
    std::uint64_t sharing_ = 0;
    std::uint64_t overlapping_ = 0;
};
