#include "comparison/archive_update.h"

#include <optional>
#include <unordered_map>

#include "comparison/content_reader.h"
#include "comparison/in_parallel.h"
#include "extraction/entry_reading.h"
#include "names/name_glob.h"
#include "names/terminal_text.h"

namespace {

constexpr std::size_t kNoFile = static_cast<std::size_t>(-1);

std::string numbered(const std::vector<std::int32_t>& indices) {
    std::string text;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (i > 0) text += i + 1 == indices.size() ? " and " : ", ";
        text.append("#").append(std::to_string(indices[i] + 1));
    }
    return text;
}

// The entries under each name, as Windows compares names.
std::unordered_map<std::string, std::vector<std::int32_t>> entriesByName(const LoadedArchive& archive) {
    std::unordered_map<std::string, std::vector<std::int32_t>> byName;
    for (std::int32_t i = 0; i < archive.entryCount; ++i)
        byName[entryNameKey(entryName(archive.entries[i]))].push_back(i);
    return byName;
}

// Equal bytes, or not; an entry that cannot be read is as good as different.
bool sameContent(ArchiveStream& archive, const DirectoryEntry& entry, const PlannedFile& file, std::string& fileFailure) {
    if (entry.size != file.size) return false;
    EntryContent inArchive(archive, entry);
    HostFileContent onDisk(file.hostPath);
    switch (compareContent(inArchive, onDisk)) {
    case ContentMatch::same: return true;
    case ContentMatch::different:
    case ContentMatch::firstFailed: return false;
    case ContentMatch::secondFailed: fileFailure = onDisk.failure(); return false;
    }
    return false;
}

bool inScope(std::string_view name, const UpdateScope& scope) {
    const std::string key = entryNameKey(name);
    for (const std::string& prefix : scope.folderPrefixes) {
        const std::string prefixKey = entryNameKey(prefix);
        if (key.compare(0, prefixKey.size(), prefixKey) == 0) return true;
    }
    return false;
}

struct Matching {
    std::vector<std::size_t> fileOf;  // per entry: the file under its name, or kNoFile
    std::vector<std::size_t> pairs;   // entries that a file names and whose content must be compared
};

Matching matchFiles(LoadedArchive& archive, const std::string& archivePath, const CreatePlan& plan,
                    UpdateChoice& choice) {
    Matching matching{std::vector<std::size_t>(static_cast<std::size_t>(archive.entryCount), kNoFile), {}};
    const auto byName = entriesByName(archive);
    for (std::size_t f = 0; f < plan.files.size(); ++f) {
        const auto found = byName.find(entryNameKey(plan.files[f].name));
        if (found == byName.end()) {
            choice.added.push_back(f);
            continue;
        }
        if (found->second.size() > 1) {
            choice.refusals.push_back(archivePath + ": entries " + numbered(found->second) + " are all named " +
                                      terminalSafe(plan.files[f].name) + "; which to update is not clear");
            continue;
        }
        const auto entry = static_cast<std::size_t>(found->second.front());
        matching.fileOf[entry] = f;
        matching.pairs.push_back(entry);
    }
    return matching;
}

}  // namespace

bool UpdateChoice::changesSomething() const {
    for (const EntryFate fate : fates)
        if (fate != EntryFate::kept) return true;
    return !added.empty();
}

UpdateChoice chooseUpdate(LoadedArchive& archive, const std::string& archivePath, const CreatePlan& plan,
                          const UpdateScope& scope, unsigned threads) {
    UpdateChoice choice;
    const auto count = static_cast<std::size_t>(archive.entryCount);
    choice.fates.assign(count, EntryFate::kept);
    choice.replacement.assign(count, kNoFile);
    const Matching matching = matchFiles(archive, archivePath, plan, choice);
    if (!choice.refusals.empty()) return choice;

    // Looked at here, on one thread: finding a payload past the end takes
    // the file's length afresh, which the comparing threads must not race.
    std::vector<bool> readable(count, true);
    for (std::size_t i = 0; i < count; ++i)
        readable[i] = payloadWithinArchive(archive.archiveStream, archive.entries[i]).verdict == ReadVerdict::sound;

    std::vector<char> same(matching.pairs.size(), 0);
    std::vector<std::string> fileFailures(matching.pairs.size());
    forEachInParallel(matching.pairs.size(), threads, [&](std::size_t p) {
        const std::size_t entry = matching.pairs[p];
        if (!readable[entry]) return;
        same[p] = sameContent(archive.archiveStream, archive.entries[entry], plan.files[matching.fileOf[entry]],
                              fileFailures[p]);
    });
    for (std::size_t p = 0; p < matching.pairs.size(); ++p) {
        const std::size_t entry = matching.pairs[p];
        if (!fileFailures[p].empty())
            choice.refusals.push_back(plan.files[matching.fileOf[entry]].shownPath + ": " + fileFailures[p]);
        if (same[p]) continue;
        choice.fates[entry] = EntryFate::replaced;
        choice.replacement[entry] = matching.fileOf[entry];
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view name = entryName(archive.entries[i]);
        if (scope.deleting && matching.fileOf[i] == kNoFile && inScope(name, scope)) choice.fates[i] = EntryFate::deleted;
        if (choice.fates[i] == EntryFate::kept && !readable[i])
            choice.refusals.push_back(archivePath + ": #" + std::to_string(i + 1) + " " + terminalSafe(name) +
                                      ": payload reaches past the end of the file, so it cannot be kept");
    }
    return choice;
}
