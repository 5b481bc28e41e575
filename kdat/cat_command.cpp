// kdat cat: entries' bytes on standard output, one after the other: those
// named, in the order named, or those -i and -x choose, in directory order.
#include <cerrno>
#include <cstdio>
#include <string>

#include "kdat/commands.h"
#include "kdat/entry_filter.h"
#include "names/entry_lookup.h"
#include "kdat/opened_archive.h"
#include "platform/standard_streams.h"
#include "reading/entry_reader.h"

namespace {

// The entry's bytes go out as they are read: a large entry starts at once,
// and a reader that goes away (head -c 10) stops the reading at its next
// write, as a closed pipe stops any Unix tool. False when the output has
// stopped: no later entry could arrive either.
bool writeEntry(LoadedArchive& archive, std::int32_t index, const std::string& path, const EntryNames& names,
                CommandStreams streams, Reporter& reporter) {
    const DirectoryEntry& entry = archive.entries[index];
    const std::string shown = names.shown(names.read(entryName(entry)).text);
    int writeError = 0;  // taken at the failing write, before any other call can change errno
    const EntryRead read = EntryReader(archive.archiveStream)
                               .into(index, entry, [&streams, &writeError](const unsigned char* bytes, std::size_t length) {
                                   if (std::fwrite(bytes, 1, length, streams.out) == length) return true;
                                   writeError = errno;
                                   return false;
                               });
    switch (read.verdict) {
    case ReadVerdict::sound: break;
    case ReadVerdict::outputStopped: reporter.outputFailed(writeError); return false;
    case ReadVerdict::notEnoughMemory:
        reporter.entryError(path, index + 1, shown, read.reason, ExitStatus::unusable);
        break;
    case ReadVerdict::shortStream:
    case ReadVerdict::failed: reporter.entryError(path, index + 1, shown, read.reason); break;
    }
    return true;
}

// An entry named twice is written twice; one that is missing is told at
// its place among the others.
void writeNamedEntries(const Invocation& invocation, OpenedArchive& opened, const EntryNames& names,
                       CommandStreams streams, Reporter& reporter) {
    for (const std::string& wanted : invocation.entries) {
        const std::int32_t index = entryNamedOrNumbered(opened.archive, wanted, names);
        if (index < 0)
            reporter.archiveError(opened.path, "no entry " + wanted, ExitStatus::problem);
        else if (!writeEntry(opened.archive, index, opened.path, names, streams, reporter))
            return;
    }
}

// The filters match a name that does not convert by its bytes as they
// stand, as list and extract do; its bytes need no name to be written.
void writeChosenEntries(const Invocation& invocation, OpenedArchive& opened, const EntryNames& names,
                        CommandStreams streams, Reporter& reporter) {
    EntryFilter filter(invocation);
    for (std::int32_t i = 0; i < opened.archive.entryCount; ++i) {
        if (!filter.takes(names.read(entryName(opened.archive.entries[i])).text)) continue;
        // Unjudged entries would make every -i pattern seem to match nothing.
        if (!writeEntry(opened.archive, i, opened.path, names, streams, reporter)) return;
    }
    filter.reportUnmatched(opened.path, reporter);
}

}  // namespace

ExitStatus catEntries(const Invocation& invocation, const EntryNames& names, CommandStreams streams,
                      Reporter& reporter) {
    platform::useBinaryMode(streams.out);
    forEachArchive(invocation, reporter, [&](OpenedArchive& opened) {
        if (invocation.entries.empty())
            writeChosenEntries(invocation, opened, names, streams, reporter);
        else
            writeNamedEntries(invocation, opened, names, streams, reporter);
    });
    return reporter.status();
}
