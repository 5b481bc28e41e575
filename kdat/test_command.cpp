// kdat test: every entry checked as extraction would read it, nothing written.
#include <string>

#include "names/terminal_text.h"
#include "kdat/commands.h"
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

void testArchive(LoadedArchive& archive, const std::string& path, const EntryNames& names,
                 const Invocation& invocation, CommandStreams streams, Reporter& reporter) {
    ReadAhead ahead(archive.archiveStream, archive.entries.get(), everyEntry(archive.entryCount),
                    readAheadLimits(invocation.threads));
    std::uint64_t problems = 0;
    for (std::int32_t i = 0; i < archive.entryCount; ++i) {
        const DecodedName name = names.read(entryName(archive.entries[i]));
        if (auto problem = findEntryProblem(archive, ahead, i, name, names)) {
            reporter.entryError(path, i + 1, names.shown(name.text), *problem);
            ++problems;
        }
    }
    if (!invocation.quiet)
        std::fprintf(streams.out, "%s: %s, %s\n", terminalSafe(path).c_str(),
                     counted(static_cast<std::uint64_t>(archive.entryCount), "entry", "entries").c_str(),
                     counted(problems, "problem", "problems").c_str());
}

}  // namespace

ExitStatus testArchives(const Invocation& invocation, const EntryNames& names, CommandStreams streams,
                        Reporter& reporter) {
    forEachArchive(invocation, reporter, [&](OpenedArchive& opened) {
        testArchive(opened.archive, opened.path, names, invocation, streams, reporter);
    });
    return reporter.status();
}
