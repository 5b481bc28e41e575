#include "layering/clash_comparison.h"

#include <cstddef>
#include <utility>

#include "comparison/in_parallel.h"
#include "comparison/side_comparison.h"

namespace {

ComparedFile comparedFile(const LayerStack& stack, const LayerNode& node) {
    const StackLayer& layer = stack.layer(node.layer);
    const std::uint64_t size = layer.tree().sizeOf(layer.tree().node(node.node));
    if (layer.kind() == LayerKind::folder) return {size, nullptr, nullptr, &layer.folderFileAt(node.node).hostPath};
    return {size, layer.archive(), &layer.entryAt(node.node), nullptr};
}

CopyComparison compareCopy(const LayerStack& stack, const LayerNode& winner, const LayerNode& copy) {
    if (stack.isFolder(copy)) return {CopyVerdict::aFolder, {}, {}};
    if (stack.isFolder(winner)) return {CopyVerdict::aFile, {}, {}};
    ContentVerdict verdict = compareFiles(comparedFile(stack, winner), comparedFile(stack, copy));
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
