#include "layering/clash_comparison.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include <cstring>

#include "comparison/in_parallel.h"
#include "comparison/side_comparison.h"
#include "reading/entry_stream.h"

namespace {

// Bytes of each copy looked at before either is read whole.
constexpr std::size_t kFirstBytes = 4096;

// The copies of a name a mod replaces mostly differ from their first bytes
// on: those of two entries are inflated and compared before either is read
// whole, which would inflate every byte of both. Only a difference found
// there counts; anything else (the same bytes, a stream that ends or fails
// early, a file of a folder) leaves the whole comparison to tell.
bool differInFirstBytes(const ComparedFile& first, const ComparedFile& second) {
    if (!first.entry || !second.entry || first.size != second.size || first.size <= kFirstBytes) return false;
    EntryChunks left(first.archive->archiveStream, *first.entry, kFirstBytes);
    EntryChunks right(second.archive->archiveStream, *second.entry, kFirstBytes);
    const unsigned char* leftBytes = nullptr;
    const unsigned char* rightBytes = nullptr;
    std::size_t leftLength = 0;
    std::size_t rightLength = 0;
    if (!left.next(leftBytes, leftLength) || !right.next(rightBytes, rightLength)) return false;
    const std::size_t length = std::min(leftLength, rightLength);
    return std::memcmp(leftBytes, rightBytes, length) != 0;
}

ComparedFile comparedFile(const LayerStack& stack, const LayerNode& node) {
    const StackLayer& layer = stack.layer(node.layer);
    const std::uint64_t size = layer.tree().sizeOf(layer.tree().node(node.node));
    if (layer.kind() == LayerKind::folder) return {size, nullptr, nullptr, &layer.folderFileAt(node.node).hostPath};
    return {size, layer.archive(), &layer.entryAt(node.node), nullptr};
}

CopyComparison compareCopy(const LayerStack& stack, const LayerNode& winner, const LayerNode& copy) {
    if (stack.isFolder(copy)) return {CopyVerdict::aFolder, {}, {}};
    if (stack.isFolder(winner)) return {CopyVerdict::aFile, {}, {}};
    const ComparedFile winnerFile = comparedFile(stack, winner);
    const ComparedFile copyFile = comparedFile(stack, copy);
    if (differInFirstBytes(winnerFile, copyFile)) return {CopyVerdict::differs, {}, {}};
    ContentVerdict verdict = compareFiles(winnerFile, copyFile);
    switch (verdict.match) {
    case ContentMatch::same: return {CopyVerdict::same, {}, {}};
    case ContentMatch::different: return {CopyVerdict::differs, {}, {}};
    case ContentMatch::firstFailed: return {CopyVerdict::unreadable, winner, std::move(verdict.failure)};
    case ContentMatch::secondFailed: return {CopyVerdict::unreadable, copy, std::move(verdict.failure)};
    }
    return {};
}

}  // namespace

std::vector<std::vector<CopyComparison>> compareClashes(const LayerStack& stack, unsigned threads) {
    const std::vector<StackClash>& clashes = stack.clashes();
    std::vector<std::vector<CopyComparison>> compared(clashes.size());
    // Each copy is one item, so that a clash of many copies of a large file
    // is spread over the threads like any other.
    std::vector<std::pair<std::size_t, std::size_t>> items;
    for (std::size_t c = 0; c < clashes.size(); ++c) {
        compared[c].resize(clashes[c].hidden.size());
        for (std::size_t h = 0; h < clashes[c].hidden.size(); ++h) items.emplace_back(c, h);
    }
    forEachInParallel(items.size(), threads, [&](std::size_t i) {
        const auto [c, h] = items[i];
        compared[c][h] = compareCopy(stack, clashes[c].winner, clashes[c].hidden[h]);
    });
    return compared;
}
