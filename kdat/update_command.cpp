// kdat update: an archive brought up to date with files and folders, named
// as kdat create names them. Entries whose bytes equal their file's stay as
// they are, payload and record copied untouched; a file whose bytes differ
// replaces its entry where it stands; new files are added after the
// entries. The new archive is written beside the old one and renamed over
// it only when whole, so a failed or interrupted run changes nothing, and
// an archive with nothing to change is not written at all.
#include <filesystem>
#include <optional>
#include <span>
#include <utility>

#include "archive/archive_stream.h"
#include "archive/archive_writer.h"
#include "comparison/archive_update.h"
#include "creation/new_archive_file.h"
#include "creation/packing_io.h"
#include "creation/source_tree.h"
#include "reading/entry_payload.h"
#include "kdat/archive_writing.h"
#include "kdat/commands.h"
#include "kdat/line_text.h"
#include "kdat/invocation_defaults.h"
#include "kdat/name_warnings.h"
#include "kdat/opened_archive.h"
#include "kdat/pack_failure.h"
#include "kdat/packing_rules.h"
#include "kdat/progress_line.h"
#include "kdat/progress_payload.h"
#include "names/terminal_text.h"
#include "platform/cache_files.h"
#include "platform/file_identity.h"

namespace {

// An entry's payload as the archive holds it, read by positioned reads.
class StoredPayload : public PayloadSource {
public:
    StoredPayload(const ArchiveStream& archive, const DirectoryEntry& entry)
        : archive_(archive), offset_(entry.offset), length_(payloadLength(entry)) {}
    std::int64_t read(unsigned char* into, std::size_t capacity) override {
        const std::uint64_t count = std::min<std::uint64_t>(capacity, length_ - done_);
        if (count == 0) return 0;
        if (!readArchiveBytes(archive_, offset_ + done_, into, count)) return -1;
        done_ += count;
        return static_cast<std::int64_t>(count);
    }
    bool rewind() override {
        done_ = 0;
        return true;
    }

private:
    const ArchiveStream& archive_;
    std::uint64_t offset_;
    std::uint64_t length_;
    std::uint64_t done_ = 0;
};

struct Update {
    const Invocation& invocation;
    const EntryNames& names;
    const std::string& path;
    LoadedArchive& archive;
    const CreatePlan& plan;
    UpdateComparing& comparing;
    ArchiveWriting& writing;
    CommandStreams streams;
    Reporter& reporter;
};

// The archive and its folder, which a tree that holds them must leave out.
LeftOut archiveLeftOut(const std::string& path) {
    const std::filesystem::path archive(path);
    const std::filesystem::path folder = archive.has_parent_path() ? archive.parent_path() : ".";
    return {platform::identifyFile(folder.string().c_str()), {archive.filename().string()}};
}

// A PATH given as a folder, as the prefix of the names of the entries
// beneath it: all of them without -C, those under its own folders with it.
std::optional<std::string> folderPrefix(const std::string& given, const Invocation& invocation, const NameRules& rules) {
    const std::filesystem::path onDisk =
        invocation.sourceFolder ? std::filesystem::path(*invocation.sourceFolder) / given : std::filesystem::path(given);
    if (!isFolder(onDisk.string())) return std::nullopt;
    if (!invocation.sourceFolder) return std::string();
    std::string prefix;
    for (const std::filesystem::path& part : std::filesystem::path(given).lexically_normal()) {
        std::string component = part.string();
        if (component.empty() || component == "." || component == "/") continue;
        if (rules.encoder && !platform::convertFromUtf8(*rules.encoder, part.string(), component)) return std::nullopt;
        prefix.append(component).push_back('\\');
    }
    return prefix;
}

UpdateScope scopeOf(const Invocation& invocation, const NameRules& rules) {
    UpdateScope scope;
    scope.deleting = invocation.deleteUnnamed;
    for (const std::string& given : invocation.paths)
        if (auto prefix = folderPrefix(given, invocation, rules)) scope.folderPrefixes.push_back(*prefix);
    return scope;
}

struct Tally {
    std::uint64_t kept = 0, replaced = 0, added = 0, deleted = 0;
};

// "2 kept, 1 replaced, 0 added, 0 deleted"
std::string countsOf(const Tally& tally) {
    return std::to_string(tally.kept) + " kept, " + std::to_string(tally.replaced) + " replaced, " +
           std::to_string(tally.added) + " added, " + std::to_string(tally.deleted) + " deleted";
}

// "M NAME", "A NAME" and "D NAME" in the new directory's order, the deleted
// where they stood.
Tally tellChanges(const Update& update, const UpdateChoice& choice) {
    Tally tally;
    const bool quiet = update.invocation.quiet;
    for (std::int32_t i = 0; i < update.archive.entryCount; ++i) {
        const EntryFate fate = choice.fates[static_cast<std::size_t>(i)];
        if (fate == EntryFate::kept) {
            ++tally.kept;
            continue;
        }
        ++(fate == EntryFate::replaced ? tally.replaced : tally.deleted);
        const std::string shown = update.names.shown(update.names.read(entryName(update.archive.entries[i])).text);
        if (!quiet) printText(update.streams.out, "%c %s\n", fate == EntryFate::replaced ? 'M' : 'D', shown.c_str());
    }
    for (const std::size_t file : choice.added) {
        ++tally.added;
        if (!quiet) printText(update.streams.out, "A %s\n", terminalSafe(update.plan.files[file].treeName).c_str());
    }
    return tally;
}

// An update --delete that would leave none of the archive's entries is
// most likely a PATH named without -C, whose folders the entries' names
// lost, so that no entry matched a file: refused unless forced.
bool refusedAsEmptying(const Invocation& invocation, const UpdateComparing& comparing, const std::string& path,
                       std::int32_t entryCount, Reporter& reporter) {
    if (invocation.force || !comparing.deletesEveryEntry()) return false;
    const auto entries = static_cast<std::uint64_t>(entryCount);
    const Tally tally{0, 0, comparing.added().size(), entries};
    reporter.error(pathInLine(path) + ": refused: this update would delete " +
                       (entries == 1 ? std::string("its only entry") : "all " + std::to_string(entries) + " entries") +
                       " (" + countsOf(tally) + "); -C DIR SUBFOLDER keeps the folders, --force runs it anyway",
                   ExitStatus::unusable);
    return true;
}

// The progress line's counts: the entries written and the bytes of the
// files packed and of the entries copied. Its totals count every entry as
// copied until its fate is known, and are mended then.
struct UpdateProgress {
    ProgressLine& line;
    std::uint64_t entriesDone = 0;
    std::uint64_t bytesDone = 0;
    std::uint64_t totalEntries = 0;
    std::uint64_t totalBytes = 0;

    void retotal(std::uint64_t counted, std::uint64_t instead) {
        totalBytes = totalBytes - counted + instead;
        line.setTotals(totalEntries, totalBytes);
    }
    // A deleted entry is neither written nor read.
    void drop(std::uint64_t counted) {
        --totalEntries;
        retotal(counted, 0);
    }
    void finished(std::uint64_t bytes) {
        bytesDone += bytes;
        line.update(++entriesDone, bytesDone);
    }
};

void startProgress(const Update& update, UpdateProgress& progress) {
    for (std::int32_t i = 0; i < update.archive.entryCount; ++i)
        progress.totalBytes += payloadLength(update.archive.entries[i]);
    for (const std::size_t added : update.comparing.added()) progress.totalBytes += update.plan.files[added].size;
    progress.totalEntries = static_cast<std::uint64_t>(update.archive.entryCount) + update.comparing.added().size();
    progress.line.start(progress.totalEntries, progress.totalBytes);
}

// Packs a file of the tree as create packs it.
PackOutcome addFile(ArchiveWriter& writer, const PlannedFile& file, std::string_view name, std::string& hostWords,
                    UpdateProgress& progress) {
    SourceFile source;
    if (!source.open(file.hostPath, hostWords)) return PackOutcome::readFailed;
    TreeFileSource tree(source);
    ProgressPayload payload(tree, progress.line, progress.entriesDone, progress.bytesDone, file.size);
    const PackOutcome outcome = writer.add(name, payload, file.size, file.store);
    if (outcome == PackOutcome::readFailed) hostWords = source.failure();
    if (outcome == PackOutcome::done) progress.finished(file.size);
    return outcome;
}

PackOutcome copyEntry(const Update& update, ArchiveWriter& writer, const DirectoryEntry& entry,
                      UpdateProgress& progress) {
    const std::uint64_t length = payloadLength(entry);
    StoredPayload stored(update.archive.archiveStream, entry);
    ProgressPayload payload(stored, progress.line, progress.entriesDone, progress.bytesDone, length);
    const PackOutcome outcome = writer.addCopied(entry, payload, length);
    if (outcome == PackOutcome::done) progress.finished(length);
    return outcome;
}

std::string keptEntryPath(const Update& update, std::int32_t index) {
    return pathInLine(update.path) + ": #" + std::to_string(index + 1) + " " +
           terminalSafe(entryName(update.archive.entries[index]));
}

// Kept entries that follow one another in the archive, gathered to be
// copied in one go within the host; a few MiB at most, so that copying
// goes on while the files are still being compared.
class KeptRun {
public:
    static constexpr std::uint64_t kMostBytes = std::uint64_t{8} << 20;

    bool empty() const { return count_ == 0; }
    // True when entry `index` lies right after the run in the archive and the run has room for it.
    bool extends(const Update& update, std::int32_t index) const {
        const DirectoryEntry& entry = update.archive.entries[index];
        return !empty() && index == first_ + count_ && entry.offset == end_ && end_ - start_ < kMostBytes;
    }
    void start(const DirectoryEntry& entry, std::int32_t index) {
        first_ = index;
        count_ = 0;
        start_ = entry.offset;
        end_ = entry.offset;
        add(entry);
    }
    void add(const DirectoryEntry& entry) {
        ++count_;
        end_ += payloadLength(entry);
    }
    // Copies the run, one entry at a time where the host cannot copy it at
    // once. The failure's outcome, with the entry it met in `failedAt`.
    PackOutcome copy(const Update& update, ArchiveWriter& writer, UpdateProgress& progress, std::int32_t& failedAt) {
        const std::span<const DirectoryEntry> records(&update.archive.entries[first_], static_cast<std::size_t>(count_));
        const std::int32_t count = std::exchange(count_, 0);
        if (writer.addCopiedRun(records, update.archive.archiveStream)) {
            for (const DirectoryEntry& entry : records) progress.finished(payloadLength(entry));
            return PackOutcome::done;
        }
        for (std::int32_t i = 0; i < count; ++i) {
            const PackOutcome outcome = copyEntry(update, writer, records[static_cast<std::size_t>(i)], progress);
            failedAt = first_ + i;
            if (outcome != PackOutcome::done) return outcome;
        }
        return PackOutcome::done;
    }

private:
    std::int32_t first_ = 0;
    std::int32_t count_ = 0;
    std::uint64_t start_ = 0;  // where the run's payloads begin in the archive
    std::uint64_t end_ = 0;    // and end
};

// Each entry in its turn, kept or replaced, as soon as its fate is decided,
// then the added files. The failure's line, or nothing.
std::string writeEntries(const Update& update, ArchiveWriter& writer, NewArchiveFile& file, UpdateProgress& progress) {
    const auto failure = [&](PackOutcome outcome, const std::string& shownPath, std::string words) {
        if (outcome == PackOutcome::writeFailed) words = file.failure();
        return packFailureLine(outcome, pathInLine(update.path), shownPath, pathInLine(words), update.invocation.level);
    };
    KeptRun kept;
    const auto copyKept = [&]() -> std::string {
        std::int32_t failedAt = 0;
        const PackOutcome outcome = kept.empty() ? PackOutcome::done : kept.copy(update, writer, progress, failedAt);
        return outcome == PackOutcome::done ? std::string() : failure(outcome, keptEntryPath(update, failedAt), {});
    };
    bool keeping = false;
    for (std::int32_t i = 0; i < update.archive.entryCount; ++i) {
        const DirectoryEntry& entry = update.archive.entries[i];
        const UpdateComparing::Fate fate = update.comparing.awaitFate(static_cast<std::size_t>(i));
        if (!keeping && update.comparing.changeCertain()) {
            file.writeBackAsWritten();
            keeping = true;
        }
        if (fate.fate == EntryFate::kept && kept.extends(update, i)) {
            kept.add(entry);
            continue;
        }
        if (std::string line = copyKept(); !line.empty()) return line;
        if (fate.fate == EntryFate::kept) {
            kept.start(entry, i);
            continue;
        }
        if (fate.fate != EntryFate::replaced) {
            progress.drop(payloadLength(entry));
            continue;
        }
        const PlannedFile& replacing = update.plan.files[fate.replacement];
        std::string words;
        progress.retotal(payloadLength(entry), replacing.size);
        const PackOutcome outcome = addFile(writer, replacing, entryName(entry), words, progress);
        writer.keepRecordFields(entry);
        if (outcome != PackOutcome::done) return failure(outcome, pathInLine(replacing.shownPath), words);
    }
    if (std::string line = copyKept(); !line.empty()) return line;
    for (const std::size_t added : update.comparing.added()) {
        const PlannedFile& planned = update.plan.files[added];
        std::string words;
        const PackOutcome outcome = addFile(writer, planned, planned.name, words, progress);
        if (outcome != PackOutcome::done) return failure(outcome, pathInLine(planned.shownPath), words);
    }
    const PackOutcome finished = writer.finish();
    return finished == PackOutcome::done ? std::string() : failure(finished, {}, {});
}

// Writes the new archive into `file`, not yet renamed into place: the
// comparing may still find a reason to refuse. The failure's line, or
// nothing, with the new archive's length in `length` and its directory in
// `written`.
std::string writeNewArchive(const Update& update, NewArchiveFile& file, std::uint64_t& length,
                            std::vector<DirectoryEntry>& written) {
    std::string reason;
    if (!file.create(update.writing.target(), reason)) return update.path + ": cannot write: " + reason;
    ProgressLine line(update.streams, showsProgress(update.invocation, update.streams));
    update.reporter.showProgressOn(&line);
    UpdateProgress progress{line};
    startProgress(update, progress);
    NewArchiveSink sink(file);
    ArchiveWriter writer(sink, {update.invocation.level, kArchiveLimit});
    writer.setHeaderSpare(update.archive.header->unused);
    std::string failure = writeEntries(update, writer, file, progress);
    line.clear();
    update.reporter.showProgressOn(nullptr);
    length = writer.length();
    written = writer.entries();
    return failure;
}

// The new archive is written while the contents are still being compared,
// each entry as soon as its fate is decided. It replaces the archive only
// once the comparing is done and has found something to change and no
// reason to refuse; otherwise it is removed. The new archive's directory,
// once it has replaced the old one, in `committed`.
bool updateInPlace(const Update& update, const UpdateChoice*& choice,
                   std::optional<std::vector<DirectoryEntry>>& committed) {
    NewArchiveFile file;
    std::uint64_t length = 0;
    std::vector<DirectoryEntry> written;
    const bool writing = !update.invocation.dryRun;
    const std::string failure = writing ? writeNewArchive(update, file, length, written) : std::string();
    choice = &update.comparing.finish();
    if (!choice->changesSomething()) return true;
    for (const std::string& refusal : choice->refusals) update.reporter.error(refusal, ExitStatus::unusable);
    if (!choice->refusals.empty()) return false;
    if (!failure.empty()) {
        update.reporter.error(failure, ExitStatus::unusable);
        return false;
    }
    if (!writing) return true;
    if (!update.writing.readyToReplace()) return false;
    // Everything the new archive takes from the old one is in it now. Closed
    // before the rename, since Windows replaces no file that is still open.
    closeArchiveStream(update.archive.archiveStream);
    if (file.commit(length, true) == CommitOutcome::done) {
        committed = std::move(written);
        update.writing.replaced();
        return true;
    }
    update.reporter.error(pathInLine(update.path + ": cannot write: " + file.failure()), ExitStatus::unusable);
    return false;
}

// The names update packs anew: those of the files it adds. A replaced
// entry keeps the name the archive held already.
std::vector<std::string_view> addedNames(const CreatePlan& plan, const UpdateChoice& choice) {
    std::vector<std::string_view> names;
    for (const std::size_t file : choice.added) names.push_back(plan.files[file].treeName);
    return names;
}

// The files found equal to their entries, remembered for the archive as it
// now stands: the old one, unless the new one has replaced it. An entry
// replaced holds what its file held when packed, which no status taken
// before then vouches for: it is compared again next time.
void rememberMatches(const StatCacheFile& cacheFile, const StatRun& stats, const LoadedArchive& archive,
                     const UpdateChoice& choice, const std::optional<std::vector<DirectoryEntry>>& committed) {
    const std::span<const DirectoryEntry> before(archive.entries.get(), static_cast<std::size_t>(archive.entryCount));
    if (!committed) {
        if (archiveUnchanged(cacheFile)) saveStatCache(cacheFile, cacheFile.archive, stats.records(before));
        return;
    }
    std::vector<std::size_t> from;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (choice.fates[i] == EntryFate::kept) from.push_back(i);
        if (choice.fates[i] == EntryFate::replaced) from.push_back(StatRun::kNoEntry);
    }
    saveStatCache(cacheFile, stampNow(cacheFile), stats.records(*committed, from, before));
}

void updateOpened(const Invocation& invocation, const EntryNames& names, OpenedArchive& opened, const NameRules& rules,
                  const StatCacheFile& cacheFile, ArchiveWriting& writing, CommandStreams streams, Reporter& reporter) {
    const std::int64_t start = nanosecondsNow();
    const CreatePlan plan = planArchive(invocation.paths, invocation.sourceFolder, rules, archiveLeftOut(writing.target()));
    if (!tellPlan(plan, invocation, reporter)) return;
    StatRun stats(cacheFile.cache, static_cast<std::size_t>(opened.archive.entryCount), start, !invocation.checksum);
    UpdateComparing comparing(opened.archive, opened.path, plan, scopeOf(invocation, rules), threadsToUse(invocation),
                              &stats);
    for (const std::string& refusal : comparing.earlyRefusals()) reporter.error(refusal, ExitStatus::unusable);
    if (!comparing.earlyRefusals().empty()) return;
    if (refusedAsEmptying(invocation, comparing, opened.path, opened.archive.entryCount, reporter)) return;
    const Update update{invocation, names, opened.path, opened.archive, plan, comparing, writing, streams, reporter};
    // Told once the archive holds them: a failed run has changed nothing.
    const UpdateChoice* choice = nullptr;
    std::optional<std::vector<DirectoryEntry>> committed;
    if (!updateInPlace(update, choice, committed)) return;
    rememberMatches(cacheFile, stats, opened.archive, *choice, committed);
    warnOfWindowsNames(addedNames(plan, *choice), rules.form, reporter);
    const Tally tally = tellChanges(update, *choice);
    if (!invocation.quiet)
        printText(streams.out, "%s: %s%s\n", shownPath(opened.path).c_str(), countsOf(tally).c_str(),
                  invocation.dryRun ? " (dry run, nothing written)" : "");
}

}  // namespace

ExitStatus updateArchive(const Invocation& invocation, const EntryNames& names, CommandStreams streams,
                         Reporter& reporter) {
    platform::NameConverterHandle encoder;
    const std::optional<NameRules> rules = nameRules(invocation, reporter, encoder);
    if (!rules) return reporter.status();
    OpenedArchive opened(invocation.archives.front());
    if (!somethingAt(opened.path)) {
        reporter.error(pathInLine(opened.path) + ": no such archive; kdat create ARCHIVE PATH... makes one",
                       ExitStatus::unusable);
        return reporter.status();
    }
    // A dry run writes nothing: it reads as any reader does.
    ArchiveWriting writing(opened.path, invocation, reporter);
    if (!invocation.dryRun && !writing.begin()) return reporter.status();
    StatCacheFile cacheFile = openStatCache(opened.path, platform::userCacheFolder());
    if (!openForCommand(opened, reporter)) return reporter.status();
    // Replaced while it was opened: its records may be another archive's.
    if (!archiveUnchanged(cacheFile)) cacheFile.cache = {};
    updateOpened(invocation, names, opened, *rules, cacheFile, writing, streams, reporter);
    return reporter.status();
}
