// kdat test: every entry checked as extraction would read it, nothing written.
#include <cinttypes>
#include <string>

#include "archive/payload_overlaps.h"
#include "names/terminal_text.h"
#include "kdat/archive_problems.h"
#include "kdat/commands.h"
#include "kdat/line_text.h"
#include "kdat/json_text.h"
#include "reading/entry_reader.h"
#include "names/name_safety.h"
#include "kdat/opened_archive.h"
#include "kdat/invocation_defaults.h"
#include "kdat/progress_line.h"

namespace {

// An entry's first problem, and whether it lies with the machine rather
// than the archive: memory that ran out says nothing of the entry.
struct Finding {
    std::string text;
    bool lackOfMemory = false;
};

// One archive's check: where its payloads lie, the entries read whole ahead
// of the one looked at, and the progress line that follows the bytes read.
struct Check {
    LoadedArchive& archive;
    const EntryNames& names;
    const PayloadOverlaps& overlaps;
    const EntryReader& reader;
    ProgressLine& progress;
    std::uint64_t entriesDone = 0;
    std::uint64_t bytesDone = 0;
};

std::string shownEntry(const Check& check, std::int32_t index) {
    const DecodedName name = check.names.read(entryName(check.archive.entries[index]));
    return "#" + std::to_string(index + 1) + " " + check.names.shown(name.text);
}

// The first problem the entry shows, if any: its name, where its payload
// lies (known from the directory alone), then its payload as read.
std::optional<Finding> findEntryProblem(Check& check, std::int32_t index, const DecodedName& name) {
    const DirectoryEntry& entry = check.archive.entries[index];
    if (!name.converted) return Finding{check.names.conversionFailure()};
    if (auto refusal = nameRefusal(entryName(entry))) return Finding{*refusal};
    const auto shown = [&check](std::int32_t other) { return shownEntry(check, other); };
    if (auto overlap = payloadOverlapText(check.overlaps, index, shown)) return Finding{*overlap};
    std::uint64_t bytesRead = 0;
    const EntryRead read =
        check.reader.into(index, entry, [&check, &bytesRead](const unsigned char*, std::size_t length) {
            bytesRead += length;
            check.progress.update(check.entriesDone, check.bytesDone + bytesRead);
            return true;
        });
    if (read.verdict == ReadVerdict::sound) return std::nullopt;
    return Finding{read.reason, read.verdict == ReadVerdict::notEnoughMemory};
}

// The entries whose payloads are read: not those that overlap, whose
// problem is known without reading, and which a hostile archive could make
// many of over the same bytes.
std::vector<std::int32_t> entriesToRead(const LoadedArchive& archive, const PayloadOverlaps& overlaps) {
    std::vector<std::int32_t> indices;
    for (std::int32_t i = 0; i < archive.entryCount; ++i)
        if (!overlaps.overlapsAny(i)) indices.push_back(i);
    return indices;
}

// Calls `report` with each entry's number (from 1), its name and its first
// problem, in directory order, and `lackedMemory` likewise for an entry that
// could not be checked for want of memory; returns how many problems it found.
template <typename Report, typename LackedMemory>
std::uint64_t findProblems(LoadedArchive& archive, const EntryNames& names, const PayloadOverlaps& overlaps,
                           const Invocation& invocation, ProgressLine& progress, Report report,
                           LackedMemory lackedMemory) {
    ReadAhead ahead(archive.archiveStream, archive.entries.get(),
                    entriesReadWhole(archive.entries.get(), entriesToRead(archive, overlaps)),
                    ReadAheadLimits{threadsToUse(invocation)});
    const EntryReader reader(archive.archiveStream, ahead);
    Check check{archive, names, overlaps, reader, progress};
    std::uint64_t totalBytes = 0;
    for (std::int32_t i = 0; i < archive.entryCount; ++i) totalBytes += archive.entries[i].size;
    progress.start(static_cast<std::uint64_t>(archive.entryCount), totalBytes);
    std::uint64_t problems = 0;
    for (std::int32_t i = 0; i < archive.entryCount; ++i) {
        const DecodedName name = names.read(entryName(archive.entries[i]));
        if (auto finding = findEntryProblem(check, i, name)) {
            if (finding->lackOfMemory) {
                lackedMemory(i + 1, name.text, finding->text);
            } else {
                report(i + 1, name.text, finding->text);
                ++problems;
            }
        }
        ++check.entriesDone;
        check.bytesDone += archive.entries[i].size;
        progress.update(check.entriesDone, check.bytesDone);
    }
    progress.clear();
    return problems;
}

// An entry left unchecked for want of memory is told on standard error
// alone, and makes the run end with 2: it is no problem of the archive.
auto lackedMemoryOn(const std::string& path, const EntryNames& names, Reporter& reporter) {
    return [&path, &names, &reporter](std::int32_t number, const std::string& name, const std::string& reason) {
        reporter.entryError(path, number, names.shown(name), reason, ExitStatus::unusable);
    };
}

// Written a problem at a time, as a hostile directory may hold millions.
// The problem's text is masked as the error line masks it. A shared payload
// is no problem, but a script may want to know of it.
void testAsJson(LoadedArchive& archive, const std::string& path, const EntryNames& names,
                const Invocation& invocation, CommandStreams streams, Reporter& reporter) {
    const PayloadOverlaps overlaps(archive, archiveFileSize(archive.archiveStream));
    printJson(streams.out, "{\"archive\":%s,\"entries\":%" PRId32 ",\"sharing\":%" PRIu64 ",\"problems\":[",
              jsonText(path).c_str(), archive.entryCount, overlaps.sharingCount());
    bool first = true;
    ProgressLine progress(streams, showsProgress(invocation, streams));
    reporter.showProgressOn(&progress);
    const std::uint64_t problems = findProblems(
        archive, names, overlaps, invocation, progress,
        [&](std::int32_t number, const std::string& name, const std::string& problem) {
            Json record;
            record["number"] = number;
            setEntryName(record, name, names);
            record["problem"] = terminalSafe(problem);
            printJson(streams.out, "%s%s", first ? "" : ",", jsonText(record).c_str());
            first = false;
        },
        lackedMemoryOn(path, names, reporter));
    reporter.showProgressOn(nullptr);
    printJson(streams.out, "]}\n");
    if (problems > 0) reporter.raise(ExitStatus::problem);
}

// The closing line tells the entries that share a payload, when some do.
void testArchive(LoadedArchive& archive, const std::string& path, const EntryNames& names,
                 const Invocation& invocation, CommandStreams streams, Reporter& reporter) {
    const PayloadOverlaps overlaps(archive, archiveFileSize(archive.archiveStream));
    ProgressLine progress(streams, showsProgress(invocation, streams));
    reporter.showProgressOn(&progress);
    const std::uint64_t problems = findProblems(
        archive, names, overlaps, invocation, progress,
        [&](std::int32_t number, const std::string& name, const std::string& problem) {
            reporter.entryError(path, number, names.shown(name), problem);
        },
        lackedMemoryOn(path, names, reporter));
    reporter.showProgressOn(nullptr);
    if (invocation.quiet) return;
    const std::string sharing =
        overlaps.sharingCount() > 0
            ? ", " + std::to_string(overlaps.sharingCount()) + " sharing another entry's payload"
            : std::string();
    printText(streams.out, "%s: %s, %s%s\n", shownPath(path).c_str(),
              counted(static_cast<std::uint64_t>(archive.entryCount), "entry", "entries").c_str(),
              counted(problems, "problem", "problems").c_str(), sharing.c_str());
}

}  // namespace

ExitStatus testArchives(const Invocation& invocation, const EntryNames& names, CommandStreams streams,
                        Reporter& reporter) {
    forEachArchive(invocation, reporter, [&](OpenedArchive& opened) {
        if (invocation.json)
            testAsJson(opened.archive, opened.path, names, invocation, streams, reporter);
        else
            testArchive(opened.archive, opened.path, names, invocation, streams, reporter);
    });
    return reporter.status();
}
