// kdat diff: what packing would change, told name by name: between two
// archives, an archive and a folder, or two folders. Content is compared
// byte for byte a chunk at a time, so neither side is ever held whole.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comparison/content_reader.h"
#include "comparison/in_parallel.h"
#include "comparison/side_files.h"
#include "reading/entry_reader.h"
#include "reading/read_ahead.h"
#include "kdat/commands.h"
#include "kdat/json_text.h"
#include "kdat/opened_archive.h"

namespace {

// One operand: an archive, opened, or a folder, read.
struct Side {
    explicit Side(const std::string& given) : path(given) {}
    const std::string& path;
    std::unique_ptr<OpenedArchive> opened;  // an archive's
    std::vector<SideFile> files;

    bool isArchive() const { return opened != nullptr; }
};

std::vector<SideFile> archiveFiles(const LoadedArchive& archive, const EntryNames& names) {
    std::vector<SideFile> files;
    files.reserve(static_cast<std::size_t>(archive.entryCount));
    for (std::int32_t i = 0; i < archive.entryCount; ++i) {
        const DirectoryEntry& entry = archive.entries[i];
        files.push_back({names.read(entryName(entry)).text, i, entry.size, {}, {}});
    }
    return files;
}

bool loadSide(Side& side, const EntryNames& names, Reporter& reporter) {
    if (!isFolder(side.path)) {
        side.opened = std::make_unique<OpenedArchive>(side.path);
        if (!openForCommand(*side.opened, reporter)) return false;
        side.files = archiveFiles(side.opened->archive, names);
        return true;
    }
    FolderFiles folder = readFolderFiles(side.path, names.form());
    for (const std::string& warning : folder.warnings) reporter.warning(warning);
    for (const std::string& failure : folder.failures) reporter.error(failure, ExitStatus::unusable);
    side.files = std::move(folder.files);
    return folder.failures.empty();
}

std::unique_ptr<ContentReader> contentOf(Side& side, const SideFile& file) {
    if (!side.isArchive()) return std::make_unique<HostFileContent>(file.hostPath);
    LoadedArchive& archive = side.opened->archive;
    return std::make_unique<EntryContent>(archive.archiveStream, archive.entries[file.index]);
}

void reportUnread(const Side& side, const SideFile& file, const std::string& reason, const EntryNames& names,
                  Reporter& reporter) {
    if (side.isArchive())
        reporter.entryError(side.path, file.index + 1, names.shown(file.name), reason, ExitStatus::unusable);
    else
        reporter.error(file.shownPath + ": " + reason, ExitStatus::unusable);
}

struct Comparison {
    Side& first;
    Side& second;
    const EntryNames& names;
    Reporter& reporter;
};

// How two files of the same name compare, and why one could not be read.
struct PairOutcome {
    ContentMatch match = ContentMatch::same;
    std::string failure;
};

// A side's file whose payload lies past the end of its archive: found here,
// on one thread, as finding it takes the archive's length afresh, which the
// comparing threads must not race.
std::optional<std::string> payloadMissing(Side& side, const SideFile& file) {
    if (!side.isArchive()) return std::nullopt;
    LoadedArchive& archive = side.opened->archive;
    const EntryRead within = payloadWithinArchive(archive.archiveStream, archive.entries[file.index]);
    if (within.verdict == ReadVerdict::sound) return std::nullopt;
    return within.reason;
}

// Sizes that differ tell it without reading.
PairOutcome comparePair(Side& firstSide, Side& secondSide, const SideFile& inFirst, const SideFile& inSecond) {
    if (inFirst.size != inSecond.size) return {ContentMatch::different, {}};
    const std::unique_ptr<ContentReader> first = contentOf(firstSide, inFirst);
    const std::unique_ptr<ContentReader> second = contentOf(secondSide, inSecond);
    const ContentMatch match = compareContent(*first, *second);
    if (match == ContentMatch::firstFailed) return {match, first->failure()};
    if (match == ContentMatch::secondFailed) return {match, second->failure()};
    return {match, {}};
}

// Every pair held by both sides compared, on `threads` threads; each
// outcome kept by its pair's position.
std::vector<PairOutcome> compareAll(const Comparison& comparison, const std::vector<NamePair>& pairs, unsigned threads) {
    std::vector<PairOutcome> outcomes(pairs.size());
    std::vector<std::size_t> toRead;
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        if (!pairs[p].first || !pairs[p].second) continue;
        const SideFile& inFirst = comparison.first.files[*pairs[p].first];
        const SideFile& inSecond = comparison.second.files[*pairs[p].second];
        if (inFirst.size != inSecond.size) {
            outcomes[p].match = ContentMatch::different;
        } else if (auto missing = payloadMissing(comparison.first, inFirst)) {
            outcomes[p] = {ContentMatch::firstFailed, *missing};
        } else if (auto missingToo = payloadMissing(comparison.second, inSecond)) {
            outcomes[p] = {ContentMatch::secondFailed, *missingToo};
        } else {
            toRead.push_back(p);
        }
    }
    forEachInParallel(toRead.size(), threads, [&](std::size_t n) {
        const NamePair& pair = pairs[toRead[n]];
        outcomes[toRead[n]] = comparePair(comparison.first, comparison.second, comparison.first.files[*pair.first],
                                          comparison.second.files[*pair.second]);
    });
    return outcomes;
}

// Whether the two files differ; nothing when one could not be read, which is told.
std::optional<bool> contentDiffers(const Comparison& comparison, const PairOutcome& outcome, const SideFile& inFirst,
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
            std::fprintf(out_, "{\"a\":%s,\"b\":%s,\"changes\":[", jsonText(invocation_.archives[0]).c_str(),
                         jsonText(invocation_.archives[1]).c_str());
    }

    void write(const Change& change) {
        const std::string& name = (change.inFirst ? change.inFirst : change.inSecond)->name;
        if (invocation_.quiet) return;
        if (!invocation_.json) {
            std::fprintf(out_, "%c %s\n", change.kind, names_.shown(name).c_str());
            return;
        }
        Json record;
        record["change"] = std::string(1, change.kind);
        setEntryName(record, name);
        if (change.inFirst && change.inFirst->index >= 0) record["numberA"] = change.inFirst->index + 1;
        if (change.inSecond && change.inSecond->index >= 0) record["numberB"] = change.inSecond->index + 1;
        std::fprintf(out_, "%s%s", first_ ? "" : ",", jsonText(record).c_str());
        first_ = false;
    }

    void end() {
        if (invocation_.json) std::fprintf(out_, "]}\n");
    }

private:
    const Invocation& invocation_;
    const EntryNames& names_;
    std::FILE* out_;
    bool first_ = true;
};

// Compared first, on every thread; then written a change at a time: a directory may hold millions.
bool writeChanges(const Comparison& comparison, ChangeWriter& writer, unsigned threads) {
    bool changed = false;
    const std::vector<NamePair> pairs = pairByName(comparison.first.files, comparison.second.files);
    const std::vector<PairOutcome> outcomes = compareAll(comparison, pairs, threads);
    writer.begin();
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        const NamePair& pair = pairs[p];
        const SideFile* inFirst = pair.first ? &comparison.first.files[*pair.first] : nullptr;
        const SideFile* inSecond = pair.second ? &comparison.second.files[*pair.second] : nullptr;
        char kind = inFirst ? '-' : '+';
        if (inFirst && inSecond) {
            if (!contentDiffers(comparison, outcomes[p], *inFirst, *inSecond).value_or(false)) continue;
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
    const unsigned threads = invocation.threads != 0 ? invocation.threads : coresForReadingAhead();
    if (writeChanges({first, second, names, reporter}, writer, threads)) reporter.raise(ExitStatus::problem);
    return reporter.status();
}
