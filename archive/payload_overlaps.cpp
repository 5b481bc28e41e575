#include "archive/payload_overlaps.h"

#include <algorithm>
#include <tuple>

namespace {

constexpr std::uint8_t kOverHeader = 1;
constexpr std::uint8_t kOverDirectory = 2;

std::vector<std::int32_t> everyRecord(std::int32_t count) {
    std::vector<std::int32_t> indices(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) indices[static_cast<std::size_t>(i)] = i;
    return indices;
}

}  // namespace

// A payload's bytes in the file, from `offset` up to `end`.
struct PayloadOverlaps::Span {
    std::uint64_t offset;
    std::uint64_t end;
    std::int32_t index;
};

PayloadOverlaps::PayloadOverlaps(const LoadedArchive& archive, std::uint64_t fileLength)
    : PayloadOverlaps(archive, fileLength, everyRecord(archive.entryCount)) {}

PayloadOverlaps::PayloadOverlaps(const LoadedArchive& archive, std::uint64_t fileLength,
                                 const std::vector<std::int32_t>& indices)
    : other_(static_cast<std::size_t>(archive.entryCount), -1),
      places_(static_cast<std::size_t>(archive.entryCount), 0) {
    const std::uint64_t directoryStart = archive.header->directoryOffset;
    const std::uint64_t directoryEnd = directoryStart + archive.header->directoryLength;
    std::vector<Span> spans;
    spans.reserve(indices.size());
    for (const std::int32_t index : indices) {
        const DirectoryEntry& entry = archive.entries[index];
        const std::uint64_t length = payloadLength(entry);
        const std::uint64_t end = entry.offset + length;
        if (length == 0 || end > fileLength) continue;
        std::uint8_t& places = places_[static_cast<std::size_t>(index)];
        if (entry.offset < kHeaderBytes) places |= kOverHeader;
        if (entry.offset < directoryEnd && directoryStart < end) places |= kOverDirectory;
        spans.push_back({entry.offset, end, index});
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        return std::tie(a.offset, a.end, a.index) < std::tie(b.offset, b.end, b.index);
    });
    sweep(spans);
}

// In offset order, a payload overlaps an earlier one exactly when it starts
// before the furthest end seen so far; the group that reaches that end is
// one it overlaps, and is marked as overlapping it in turn. A group that
// overlaps only later ones is the furthest-reaching when the first of them
// comes, so every payload that overlaps another is marked.
void PayloadOverlaps::sweep(const std::vector<Span>& spans) {
    const std::span<const Span> all(spans);
    std::uint64_t reach = 0;
    std::span<const Span> reaching;  // the group that ends at `reach`
    for (std::size_t begin = 0, end = 0; begin < spans.size(); begin = end) {
        end = begin + 1;
        while (end < spans.size() && spans[end].offset == spans[begin].offset && spans[end].end == spans[begin].end)
            ++end;
        const std::span<const Span> group = all.subspan(begin, end - begin);
        if (group.size() > 1) {
            groupStarts_.push_back(groupMembers_.size());
            for (const Span& span : group) groupMembers_.push_back(span.index);
            sharing_ += group.size() - 1;
        }
        if (!reaching.empty() && group.front().offset < reach) {
            markOverlap(group, reaching.front().index);
            markOverlap(reaching, group.front().index);
        }
        if (reaching.empty() || group.front().end > reach) {
            reach = group.front().end;
            reaching = group;
        }
    }
}

void PayloadOverlaps::markOverlap(std::span<const Span> group, std::int32_t other) {
    for (const Span& span : group) {
        std::int32_t& marked = other_[static_cast<std::size_t>(span.index)];
        if (marked >= 0) continue;
        marked = other;
        ++overlapping_;
    }
}

std::span<const std::int32_t> PayloadOverlaps::sharedGroup(std::size_t group) const {
    const std::size_t start = groupStarts_[group];
    const std::size_t end = group + 1 < groupStarts_.size() ? groupStarts_[group + 1] : groupMembers_.size();
    return std::span<const std::int32_t>(groupMembers_).subspan(start, end - start);
}

std::int32_t PayloadOverlaps::overlapsWith(std::int32_t index) const {
    return other_[static_cast<std::size_t>(index)];
}

bool PayloadOverlaps::overHeader(std::int32_t index) const {
    return (places_[static_cast<std::size_t>(index)] & kOverHeader) != 0;
}

bool PayloadOverlaps::overDirectory(std::int32_t index) const {
    return (places_[static_cast<std::size_t>(index)] & kOverDirectory) != 0;
}
