/*
 * Compares, name by name, the files of two sides for `kdat diff`, each side an archive or a
 * folder. compareSides pairs the names, then on threads runs comparePair for each name both sides
 * hold, writing the result into that pair's own slot. comparePair builds a ComparedFile for each
 * side. When a StatRun is given and exactly one side is an archive, it lets the StatRun vouch for
 * unchanged host files; otherwise compareFiles checks sizes, then payload bounds, then bytes.
 */
#include "comparison/side_comparison.h"

#include <memory>
#include <optional>

#include "comparison/in_parallel.h"
#include "reading/entry_reader.h"

namespace {

std::unique_ptr<ContentReader> contentOf(const ComparedFile& file) {
    // A null archive marks a host file, whose hostPath is then set.
    if (!file.archive) return std::make_unique<HostFileContent>(*file.hostPath);
    return std::make_unique<EntryContent>(file.archive->archiveStream, *file.entry);
}

// Why an archive's file cannot be read at all, when its payload lies past
// the end of the archive.
std::optional<std::string> payloadMissing(const ComparedFile& file) {
    if (!file.archive) return std::nullopt;
    const EntryRead within = payloadWithinArchive(file.archive->archiveStream, *file.entry);
    if (within.verdict == ReadVerdict::sound) return std::nullopt;
    return within.reason;
}

ComparedFile comparedFile(const ComparedSide& side, const SideFile& file) {
    // The pointer refers to the SideFile's own hostPath, so the side's files must outlive the
    // ComparedFile.
    if (!side.archive) return {file.size, nullptr, nullptr, &file.hostPath};
    return {file.size, side.archive, &side.archive->entries[file.index], nullptr};
}

// An archive's entry and a host file, the host file's status taken before
// its content is read: a change made while it is read shows next time.
ContentVerdict compareRemembered(const ComparedFile& first, const ComparedFile& second, StatRun& stats) {
    const ComparedFile& inArchive = first.archive ? first : second;
    const ComparedFile& onDisk = first.archive ? second : first;
    // The pointer difference gives the entry's index in its directory, which is the StatRun's key.
    const auto index = static_cast<std::size_t>(inArchive.entry - inArchive.archive->entries.get());
    const platform::FileStatus status = platform::fileStatus(*onDisk.hostPath);
    // A trusted status counts as same, without reading either side.
    if (stats.trust(index, *inArchive.entry, status)) return {ContentMatch::same, {}};
    ContentVerdict verdict = compareFiles(first, second);
    if (verdict.match == ContentMatch::same && status.known) stats.matched(index, status);
    return verdict;
}

void comparePair(const ComparedSide& firstSide, const ComparedSide& secondSide, ComparedPair& pair, StatRun* stats) {
    const ComparedFile first = comparedFile(firstSide, firstSide.files[*pair.files.first]);
    const ComparedFile second = comparedFile(secondSide, secondSide.files[*pair.files.second]);
    // The two null tests differ only when exactly one side is an archive; two archives or two
    // folders are always read.
    const bool remembered = stats && (first.archive != nullptr) != (second.archive != nullptr);
    ContentVerdict verdict = remembered ? compareRemembered(first, second, *stats) : compareFiles(first, second);
    pair.match = verdict.match;
    pair.failure = std::move(verdict.failure);
}

}  // namespace

ContentVerdict compareFiles(const ComparedFile& first, const ComparedFile& second) {
    // For example, 10 bytes against 12 is different before anything is opened.
    if (first.size != second.size) return {ContentMatch::different, {}};
    // The first side's bounds are checked before the second's, so when both run past the end, the
    // first side's reason is given.
    if (auto missing = payloadMissing(first)) return {ContentMatch::firstFailed, std::move(*missing)};
    if (auto missing = payloadMissing(second)) return {ContentMatch::secondFailed, std::move(*missing)};
    const std::unique_ptr<ContentReader> firstContent = contentOf(first);
    const std::unique_ptr<ContentReader> secondContent = contentOf(second);
    const ContentMatch match = compareContent(*firstContent, *secondContent);
    if (match == ContentMatch::firstFailed) return {match, firstContent->failure()};
    if (match == ContentMatch::secondFailed) return {match, secondContent->failure()};
    return {match, {}};
}

std::vector<ComparedPair> compareSides(const ComparedSide& first, const ComparedSide& second, unsigned threads,
                                       StatRun* stats) {
    const std::vector<NamePair> named = pairByName(first.files, second.files);
    std::vector<ComparedPair> pairs(named.size());
    for (std::size_t p = 0; p < named.size(); ++p) pairs[p].files = named[p];
    forEachInParallel(pairs.size(), threads, [&](std::size_t p) {
        // A name held by one side alone keeps match same and no failure.
        if (pairs[p].files.first && pairs[p].files.second) comparePair(first, second, pairs[p], stats);
    });
    return pairs;
}
