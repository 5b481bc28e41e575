// kdat test: every entry checked as extraction would read it, nothing written.
#include <cinttypes>
#include <string>

#include "names/terminal_text.h"
#include "kdat/commands.h"
#include "kdat/json_text.h"
#include "extraction/entry_reading.h"
#include "names/name_safety.h"
#include "kdat/opened_archive.h"

namespace {

// The first problem the entry shows, if any: its name, then its payload.
std::optional<std::string> findEntryProblem(LoadedArchive& archive, ReadAhead& ahead, std::int32_t index,
                                            const DecodedName& name, const EntryNames& names) {
    const DirectoryEntry& entry = archive.entries[index];
    if (!name.converted) return names.conversionFailure();
    if (auto refusal = nameRefusal(entryName(entry))) return refusal;
    EntryPayload payload;
    const EntryRead read = readEntry(archive.archiveStream, ahead, index, entry, payload);
    if (read.verdict != ReadVerdict::sound) return read.reason;
    return std::nullopt;
}

// Calls `report` with each entry's number (from 1), its name and its first
// problem, in directory order; returns how many it found.
template <typename Report>
std::uint64_t findProblems(LoadedArchive& archive, const EntryNames& names, unsigned threads, Report report) {
    ReadAhead ahead(archive.archiveStream, archive.entries.get(), everyEntry(archive.entryCount),
                    readAheadLimits(threads));
    std::uint64_t problems = 0;
    for (std::int32_t i = 0; i < archive.entryCount; ++i) {
        const DecodedName name = names.read(entryName(archive.entries[i]));
        if (auto problem = findEntryProblem(archive, ahead, i, name, names)) {
            report(i + 1, name.text, *problem);
            ++problems;
        }
    }
    return problems;
}

// Written a problem at a time, as a hostile directory may hold millions.
// The problem's text is masked as the error line masks it.
void testAsJson(LoadedArchive& archive, const std::string& path, const EntryNames& names,
                const Invocation& invocation, CommandStreams streams, Reporter& reporter) {
    std::fprintf(streams.out, "{\"archive\":%s,\"entries\":%" PRId32 ",\"problems\":[", jsonText(path).c_str(),
                 archive.entryCount);
    bool first = true;
    const std::uint64_t problems = findProblems(
        archive, names, invocation.threads, [&](std::int32_t number, const std::string& name, const std::string& problem) {
            Json record;
            record["number"] = number;
            setEntryName(record, name);
            record["problem"] = terminalSafe(problem);
            std::fprintf(streams.out, "%s%s", first ? "" : ",", jsonText(record).c_str());
            first = false;
        });
    std::fprintf(streams.out, "]}\n");
    if (problems > 0) reporter.raise(ExitStatus::problem);
}

void testArchive(LoadedArchive& archive, const std::string& path, const EntryNames& names,
                 const Invocation& invocation, CommandStreams streams, Reporter& reporter) {
    const std::uint64_t problems = findProblems(
        archive, names, invocation.threads, [&](std::int32_t number, const std::string& name, const std::string& problem) {
            reporter.entryError(path, number, names.shown(name), problem);
        });
    if (!invocation.quiet)
        std::fprintf(streams.out, "%s: %s, %s\n", terminalSafe(path).c_str(),
                     counted(static_cast<std::uint64_t>(archive.entryCount), "entry", "entries").c_str(),
                     counted(problems, "problem", "problems").c_str());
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
