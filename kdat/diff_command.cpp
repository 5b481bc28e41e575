// kdat diff: what packing would change, told name by name: between two
// archives, an archive and a folder, or two folders. The sides are loaded
// and compared here, and what the comparison found put into words.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "comparison/side_comparison.h"
#include "creation/source_tree.h"
#include "kdat/commands.h"
#include "kdat/line_text.h"
#include "kdat/invocation_defaults.h"
#include "kdat/json_text.h"
#include "kdat/opened_archive.h"
#include "platform/cache_files.h"

namespace {

// One operand: an archive, opened, or a folder, read.
struct Side {
    explicit Side(const std::string& given) : path(given) {}
    const std::string& path;
    std::unique_ptr<OpenedArchive> opened;  // an archive's
    std::vector<SideFile> files;
    StatCacheFile statCache;  // an archive's, read before the archive is opened

    bool isArchive() const { return opened != nullptr; }
    ComparedSide compared() const { return {files, opened ? &opened->archive : nullptr}; }
};

bool loadSide(Side& side, const EntryNames& names, Reporter& reporter) {
    if (!isFolder(side.path)) {
        side.statCache = openStatCache(side.path, platform::userCacheFolder());
        side.opened = std::make_unique<OpenedArchive>(side.path);
        if (!openForCommand(*side.opened, reporter)) return false;
        // Replaced while it was opened: its records may be another archive's.
        if (!archiveUnchanged(side.statCache)) side.statCache.cache = {};
        side.files = archiveSideFiles(side.opened->archive, names);
        return true;
    }
    FolderFiles folder = readFolderFiles(side.path, names.form());
    for (const std::string& warning : folder.warnings) reporter.warning(pathInLine(warning));
    for (const std::string& failure : folder.failures) reporter.error(pathInLine(failure), ExitStatus::unusable);
    side.files = std::move(folder.files);
    return folder.failures.empty();
}

void reportUnread(const Side& side, const SideFile& file, const std::string& reason, const EntryNames& names,
                  Reporter& reporter) {
    if (side.isArchive())
        reporter.entryError(side.path, file.index + 1, names.shown(file.name), reason, ExitStatus::unusable);
    else
        reporter.error(pathInLine(file.shownPath + ": " + reason), ExitStatus::unusable);
}

// What is compared, and where what could not be read is told.
struct Comparison {
    Side& first;
    Side& second;
    const EntryNames& names;
    Reporter& reporter;
};

// Whether the two files differ; nothing when one could not be read, which is told.
std::optional<bool> contentDiffers(const Comparison& comparison, const ComparedPair& outcome, const SideFile& inFirst,
                                   const SideFile& inSecond) {
    switch (outcome.match) {
    case ContentMatch::same: return false;
    case ContentMatch::different: return true;
    case ContentMatch::firstFailed:
        reportUnread(comparison.first, inFirst, outcome.failure, comparison.names, comparison.reporter);
        break;
    case ContentMatch::secondFailed:
        reportUnread(comparison.second, inSecond, outcome.failure, comparison.names, comparison.reporter);
        break;
    }
    return std::nullopt;
}

// A line of the output: '-' only in the first, 'M' in both and different,
// '+' only in the second; each named as the side that holds it spells it.
struct Change {
    char kind;
    const SideFile* inFirst;
    const SideFile* inSecond;
};

class ChangeWriter {
public:
    ChangeWriter(const Invocation& invocation, const EntryNames& names, std::FILE* out)
        : invocation_(invocation), names_(names), out_(out) {}

    void begin() {
        if (invocation_.json)
            printJson(out_, "{\"a\":%s,\"b\":%s,\"changes\":[", jsonText(invocation_.archives[0]).c_str(),
                         jsonText(invocation_.archives[1]).c_str());
    }

    void write(const Change& change) {
        const std::string& name = (change.inFirst ? change.inFirst : change.inSecond)->name;
        if (invocation_.quiet) return;
        if (!invocation_.json) {
            printText(out_, "%c %s\n", change.kind, names_.shown(name).c_str());
            return;
        }
        Json record;
        record["change"] = std::string(1, change.kind);
        setEntryName(record, name, names_);
        if (change.inFirst && change.inFirst->index >= 0) record["numberA"] = change.inFirst->index + 1;
        if (change.inSecond && change.inSecond->index >= 0) record["numberB"] = change.inSecond->index + 1;
        printJson(out_, "%s%s", first_ ? "" : ",", jsonText(record).c_str());
        first_ = false;
    }

    void end() {
        if (invocation_.json) printJson(out_, "]}\n");
    }

private:
    const Invocation& invocation_;
    const EntryNames& names_;
    std::FILE* out_;
    bool first_ = true;
};

// An archive compared with a folder remembers the files found equal to its
// entries, while it is still the archive that was compared.
class RememberedSide {
public:
    RememberedSide(Side& first, Side& second, const Invocation& invocation)
        : archive_(first.isArchive() != second.isArchive() ? (first.isArchive() ? &first : &second) : nullptr) {
        if (!archive_) return;
        const LoadedArchive& loaded = archive_->opened->archive;
        stats_.emplace(archive_->statCache.cache, static_cast<std::size_t>(loaded.entryCount), nanosecondsNow(),
                       !invocation.checksum);
    }
    StatRun* stats() { return stats_ ? &*stats_ : nullptr; }
    void save() const {
        if (!archive_ || !archiveUnchanged(archive_->statCache)) return;
        const LoadedArchive& loaded = archive_->opened->archive;
        const std::span<const DirectoryEntry> entries(loaded.entries.get(), static_cast<std::size_t>(loaded.entryCount));
        saveStatCache(archive_->statCache, archive_->statCache.archive, stats_->records(entries));
    }

private:
    const Side* archive_;
    std::optional<StatRun> stats_;
};

// Compared first, on every thread; then written a change at a time: a directory may hold millions.
bool writeChanges(const Comparison& comparison, ChangeWriter& writer, unsigned threads, RememberedSide& remembered) {
    bool changed = false;
    const std::vector<ComparedPair> pairs =
        compareSides(comparison.first.compared(), comparison.second.compared(), threads, remembered.stats());
    remembered.save();
    writer.begin();
    for (const ComparedPair& pair : pairs) {
        const SideFile* inFirst = pair.files.first ? &comparison.first.files[*pair.files.first] : nullptr;
        const SideFile* inSecond = pair.files.second ? &comparison.second.files[*pair.files.second] : nullptr;
        char kind = inFirst ? '-' : '+';
        if (inFirst && inSecond) {
            if (!contentDiffers(comparison, pair, *inFirst, *inSecond).value_or(false)) continue;
            kind = 'M';
        }
        writer.write({kind, inFirst, inSecond});
        changed = true;
    }
    writer.end();
    return changed;
}

}  // namespace

ExitStatus diffSides(const Invocation& invocation, const EntryNames& names, CommandStreams streams,
                     Reporter& reporter) {
    Side first(invocation.archives[0]);
    Side second(invocation.archives[1]);
    const bool firstLoaded = loadSide(first, names, reporter);
    if (!loadSide(second, names, reporter) || !firstLoaded) return reporter.status();
    ChangeWriter writer(invocation, names, streams.out);
    RememberedSide remembered(first, second, invocation);
    if (writeChanges({first, second, names, reporter}, writer, threadsToUse(invocation), remembered))
        reporter.raise(ExitStatus::problem);
    return reporter.status();
}
