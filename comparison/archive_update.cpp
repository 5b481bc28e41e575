/*
 * Decides, for `kdat update`, what becomes of each entry of an archive given the files of a create
 * plan. The constructor settles everything that needs no content: it pairs plan files with entries
 * by name key, records added files, refuses names several entries share, deletes unnamed entries
 * in scope, and refuses unnamed entries whose payload runs past the file. Only when nothing is
 * refused and some entry has a file does it start one comparer thread. That thread runs
 * compareAll, which publishes each decided fate in Shared under its mutex and wakes awaitFate
 * callers. finish() joins that thread, rethrows any captured failure, and adds once a refusal per
 * unreadable host file.
 */
#include "comparison/archive_update.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <unordered_map>

#include "comparison/content_reader.h"
#include "comparison/in_parallel.h"
#include "reading/entry_reader.h"
#include "names/entry_numbers.h"
#include "names/name_glob.h"
#include "names/terminal_text.h"

namespace {

// Marks an entry that no plan file names; it is the largest size_t, so it is never a valid file
// position.
constexpr std::size_t kNoFile = static_cast<std::size_t>(-1);

// The entries under each name, as Windows compares names.
std::unordered_map<std::string, std::vector<std::int32_t>> entriesByName(const LoadedArchive& archive) {
    // Keys come from entryNameKey, so entries whose names share a key land in one list; each list
    // holds indices in directory order.
    std::unordered_map<std::string, std::vector<std::int32_t>> byName;
    for (std::int32_t i = 0; i < archive.entryCount; ++i)
        byName[entryNameKey(entryName(archive.entries[i]))].push_back(i);
    return byName;
}

// Equal bytes, or not; an entry that cannot be read is as good as different.
bool sameContent(ArchiveStream& archive, const DirectoryEntry& entry, const PlannedFile& file, std::string& fileFailure) {
    // Sizes that differ settle it without opening the host file.
    if (entry.size != file.size) return false;
    EntryContent inArchive(archive, entry);
    HostFileContent onDisk(file.hostPath);
    switch (compareContent(inArchive, onDisk)) {
    case ContentMatch::same: return true;
    case ContentMatch::different:
    // An unreadable entry counts as different, so the file replaces it, and no failure is recorded
    // for it.
    case ContentMatch::firstFailed: return false;
    // Only a host-file failure is handed back, for finish() to turn into a refusal.
    case ContentMatch::secondFailed: fileFailure = onDisk.failure(); return false;
    }
    // Reached only with a value outside the four named ones.
    return false;
}

// True when the name's key starts with the key of some folder prefix. An empty prefix matches
// every name, and an empty list matches none. For example, prefix "textures\" matches
// "textures\walls\a.dds" but not "tex.dds".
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
};

Matching matchFiles(LoadedArchive& archive, const std::string& archivePath, const CreatePlan& plan,
                    UpdateChoice& choice) {
    Matching matching{std::vector<std::size_t>(static_cast<std::size_t>(archive.entryCount), kNoFile)};
    const auto byName = entriesByName(archive);
    for (std::size_t f = 0; f < plan.files.size(); ++f) {
        const auto found = byName.find(entryNameKey(plan.files[f].name));
        if (found == byName.end()) {
            choice.added.push_back(f);
            continue;
        }
        if (found->second.size() > 1) {
            // The indices come from entriesByName, so they are listed in directory order.
            choice.refusals.push_back(archivePath + ": entries " + entryNumberList(found->second) + " are all named " +
                                      terminalSafe(plan.files[f].name) + "; which to update is not clear");
            continue;
        }
        const auto entry = static_cast<std::size_t>(found->second.front());
        matching.fileOf[entry] = f;
    }
    return matching;
}

}  // namespace

bool UpdateChoice::changesSomething() const {
    // Any entry not kept, or any added file, means the archive changes.
    for (const EntryFate fate : fates)
        if (fate != EntryFate::kept) return true;
    return !added.empty();
}

// What the comparing threads hand over to the caller, under one lock.
struct UpdateComparing::Shared {
    std::mutex mutex;
    std::condition_variable decided;
    // An entry with 0 here is still being compared; awaitFate waits on it.
    std::vector<char> known;                // per entry: its fate is decided
    std::vector<std::string> fileFailures;  // per pair: why its file could not be read
    // Once true it never goes back to false.
    bool changeCertain = false;
    // Set when no fate will change any more, so awaitFate stops waiting even for an entry never
    // compared.
    bool allDone = false;
    std::exception_ptr failure;
    std::thread comparer;
};

UpdateComparing::UpdateComparing(LoadedArchive& archive, const std::string& archivePath, const CreatePlan& plan,
                                 const UpdateScope& scope, unsigned threads, StatRun* stats)
    : archive_(archive), plan_(plan), stats_(stats), shared_(std::make_unique<Shared>()) {
    const auto count = static_cast<std::size_t>(archive.entryCount);
    // Every entry starts kept. Later steps change only deleted entries and, on the comparer
    // thread, replaced ones; a refused entry keeps this fate.
    choice_.fates.assign(count, EntryFate::kept);
    choice_.replacement.assign(count, kNoFile);
    Matching matching = matchFiles(archive, archivePath, plan, choice_);
    fileOf_ = std::move(matching.fileOf);
    // Entries start known, and only paired ones are cleared below, so awaitFate never waits on the
    // rest.
    shared_->known.assign(count, 1);
    // With an ambiguous name nothing more is decided: awaitFate returns at once and every fate
    // stays kept.
    if (!choice_.refusals.empty()) {
        shared_->allDone = true;
        return;
    }
    // An entry past the end with a file of its name is replaced, as the
    // comparing finds it unreadable; one without is deleted or refused.
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view name = entryName(archive.entries[i]);
        if (fileOf_[i] != kNoFile) {
            pairs_.push_back(i);
            shared_->known[i] = 0;
        } else if (scope.deleting && inScope(name, scope)) {
            choice_.fates[i] = EntryFate::deleted;
        } else if (payloadWithinArchive(archive.archiveStream, archive.entries[i]).verdict != ReadVerdict::sound) {
            choice_.refusals.push_back(archivePath + ": #" + std::to_string(i + 1) + " " + terminalSafe(name) +
                                       ": payload reaches past the end of the file, so it cannot be kept");
        }
    }
    // Deleting or adding already settles that the archive changes, before any comparison.
    shared_->changeCertain = choice_.changesSomething();
    // With no entries this stays false, even under --delete.
    deletesEveryEntry_ = count > 0 && std::all_of(choice_.fates.begin(), choice_.fates.end(),
                                                  [](EntryFate fate) { return fate == EntryFate::deleted; });
    // Sized for every pair even when nothing is compared, so that finish()
    // may be asked whatever was refused.
    shared_->fileFailures.assign(pairs_.size(), {});
    if (!choice_.refusals.empty() || pairs_.empty()) {
        shared_->allDone = true;
        return;
    }
    // The thread uses this object, so the object must outlive it; the destructor and finish() join
    // it.
    shared_->comparer = std::thread([this, threads] { compareAll(threads); });
}

UpdateComparing::~UpdateComparing() {
    // It joins rather than detaches, because the thread writes into choice_ and shared_. After
    // finish(), joinable() is false and the join is skipped.
    if (shared_->comparer.joinable()) shared_->comparer.join();
}

void UpdateComparing::compareAll(unsigned threads) {
    try {
        // Each pair's comparison runs outside the lock, so comparisons overlap; only publishing
        // the result is serialised.
        forEachInParallel(pairs_.size(), threads, [&](std::size_t p) {
            const std::size_t entry = pairs_[p];
            std::string fileFailure;
            const bool same = sameAsFile(entry, fileFailure);
            const std::lock_guard lock(shared_->mutex);
            shared_->fileFailures[p] = std::move(fileFailure);
            // Only a difference changes the fate; equal content leaves the entry kept.
            if (!same) {
                choice_.fates[entry] = EntryFate::replaced;
                choice_.replacement[entry] = fileOf_[entry];
                shared_->changeCertain = true;
            }
            shared_->known[entry] = 1;
            // Every waiter is woken, since each one waits on its own index.
            shared_->decided.notify_all();
        });
    } catch (...) {
        const std::lock_guard lock(shared_->mutex);
        shared_->failure = std::current_exception();
    }
    // allDone is set after a failure too, which releases any awaitFate still waiting.
    const std::lock_guard lock(shared_->mutex);
    shared_->allDone = true;
    shared_->decided.notify_all();
}

// The file's status is taken before its content is read: a change made
// while it is read then shows in the next run's status.
bool UpdateComparing::sameAsFile(std::size_t entry, std::string& fileFailure) {
    const PlannedFile& file = plan_.files[fileOf_[entry]];
    const DirectoryEntry& record = archive_.entries[entry];
    // Without a StatRun, every pair is read.
    if (!stats_) return sameContent(archive_.archiveStream, record, file, fileFailure);
    const platform::FileStatus status = platform::fileStatus(file.hostPath);
    // A trusted status skips reading, and the entry counts as equal.
    if (stats_->trust(entry, record, status)) return true;
    const bool same = sameContent(archive_.archiveStream, record, file, fileFailure);
    // It is noted only when the content is equal and the status was obtained, so a later run may
    // trust it.
    if (same && status.known) stats_->matched(entry, status);
    return same;
}

bool UpdateComparing::changeCertain() const {
    // It returns at once; a false answer may later turn true.
    const std::lock_guard lock(shared_->mutex);
    return shared_->changeCertain;
}

UpdateComparing::Fate UpdateComparing::awaitFate(std::size_t index) {
    std::unique_lock lock(shared_->mutex);
    // It returns when this entry is published or when all comparing has ended, even after a
    // failure; an uncompared entry then reads as kept, with replacement kNoFile.
    shared_->decided.wait(lock, [&] { return shared_->known[index] != 0 || shared_->allDone; });
    return {choice_.fates[index], choice_.replacement[index]};
}

const UpdateChoice& UpdateComparing::finish() {
    if (shared_->comparer.joinable()) shared_->comparer.join();
    // std::exchange clears the stored failure, so a later call does not throw again and goes on to
    // collect refusals.
    if (shared_->failure) std::rethrow_exception(std::exchange(shared_->failure, nullptr));
    // finished_ keeps repeated calls from adding the same refusals twice.
    if (!finished_) {
        finished_ = true;
        // Refusals follow pair order, which is directory order, whatever order the threads
        // finished in.
        for (std::size_t p = 0; p < pairs_.size(); ++p)
            if (!shared_->fileFailures[p].empty())
                choice_.refusals.push_back(plan_.files[fileOf_[pairs_[p]]].shownPath + ": " + shared_->fileFailures[p]);
    }
    return choice_;
}
