#include "comparison/side_comparison.h"

#include <memory>
#include <optional>

#include "comparison/in_parallel.h"
#include "reading/entry_reader.h"

namespace {

std::unique_ptr<ContentReader> contentOf(const ComparedSide& side, const SideFile& file) {
    if (!side.archive) return std::make_unique<HostFileContent>(file.hostPath);
    return std::make_unique<EntryContent>(side.archive->archiveStream, side.archive->entries[file.index]);
}

// Why an archive's file cannot be read at all, when its payload lies past
// the end of the archive.
std::optional<std::string> payloadMissing(const ComparedSide& side, const SideFile& file) {
    if (!side.archive) return std::nullopt;
    const EntryRead within = payloadWithinArchive(side.archive->archiveStream, side.archive->entries[file.index]);
    if (within.verdict == ReadVerdict::sound) return std::nullopt;
    return within.reason;
}

// A payload past the end is found before a byte is read, so it is what is
// told of the pair, on either side, whatever fault reading the other would find.
void comparePair(const ComparedSide& firstSide, const ComparedSide& secondSide, ComparedPair& pair) {
    const SideFile& inFirst = firstSide.files[*pair.files.first];
    const SideFile& inSecond = secondSide.files[*pair.files.second];
    if (inFirst.size != inSecond.size) {
        pair.match = ContentMatch::different;
        return;
    }
    if (auto missing = payloadMissing(firstSide, inFirst)) {
        pair.match = ContentMatch::firstFailed;
        pair.failure = std::move(*missing);
        return;
    }
    if (auto missing = payloadMissing(secondSide, inSecond)) {
        pair.match = ContentMatch::secondFailed;
        pair.failure = std::move(*missing);
        return;
    }
    const std::unique_ptr<ContentReader> first = contentOf(firstSide, inFirst);
    const std::unique_ptr<ContentReader> second = contentOf(secondSide, inSecond);
    pair.match = compareContent(*first, *second);
    if (pair.match == ContentMatch::firstFailed) pair.failure = first->failure();
    if (pair.match == ContentMatch::secondFailed) pair.failure = second->failure();
}

}  // namespace

std::vector<ComparedPair> compareSides(const ComparedSide& first, const ComparedSide& second, unsigned threads) {
    const std::vector<NamePair> named = pairByName(first.files, second.files);
    std::vector<ComparedPair> pairs(named.size());
    for (std::size_t p = 0; p < named.size(); ++p) pairs[p].files = named[p];
    forEachInParallel(pairs.size(), threads, [&](std::size_t p) {
        if (pairs[p].files.first && pairs[p].files.second) comparePair(first, second, pairs[p]);
    });
    return pairs;
}
