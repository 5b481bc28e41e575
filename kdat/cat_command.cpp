// kdat cat: one entry's bytes on standard output.
#include <charconv>
#include <string>

#include "kdat/commands.h"
#include "reading/entry_reader.h"
#include "names/name_glob.h"
#include "kdat/opened_archive.h"
#include "platform/standard_streams.h"

namespace {

// "#N" picks the entry listed as N; nothing when ENTRY is not of that form.
std::optional<std::int64_t> listedNumber(std::string_view entry) {
    if (entry.size() < 2 || entry.front() != '#') return std::nullopt;
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(entry.data() + 1, entry.data() + entry.size(), number);
    if (error != std::errc() || end != entry.data() + entry.size()) return std::nullopt;
    return number;
}

// The entry's index, or -1. Of several entries with the name, the last one,
// which is the one extraction would leave in place.
std::int32_t findEntry(const LoadedArchive& archive, const std::string& wanted, const EntryNames& names) {
    if (auto number = listedNumber(wanted))
        return *number >= 1 && *number <= archive.entryCount ? static_cast<std::int32_t>(*number - 1) : -1;
    for (std::int32_t i = archive.entryCount - 1; i >= 0; --i) {
        const DecodedName name = names.read(entryName(archive.entries[i]));
        if (name.converted && sameEntryName(name.text, wanted)) return i;
    }
    return -1;
}

// The entry's bytes go out as they are read: a large entry starts at once,
// and a reader that goes away (head -c 10) stops the reading at its next
// write, as a closed pipe stops any Unix tool.
void writeEntry(LoadedArchive& archive, std::int32_t index, const std::string& path, const EntryNames& names,
                CommandStreams streams, Reporter& reporter) {
    const DirectoryEntry& entry = archive.entries[index];
    const std::string shown = names.shown(names.read(entryName(entry)).text);
    const EntryRead read =
        EntryReader(archive.archiveStream).into(index, entry, [&streams](const unsigned char* bytes, std::size_t length) {
            return std::fwrite(bytes, 1, length, streams.out) == length;
        });
    switch (read.verdict) {
    case ReadVerdict::sound: break;
    case ReadVerdict::outputStopped: reporter.outputFailed(); break;
    case ReadVerdict::notEnoughMemory:
        reporter.entryError(path, index + 1, shown, read.reason, ExitStatus::unusable);
        break;
    case ReadVerdict::shortStream:
    case ReadVerdict::failed: reporter.entryError(path, index + 1, shown, read.reason); break;
    }
}

}  // namespace

ExitStatus catEntry(const Invocation& invocation, const EntryNames& names, CommandStreams streams,
                    Reporter& reporter) {
    platform::useBinaryMode(streams.out);
    forEachArchive(invocation, reporter, [&](OpenedArchive& opened) {
        const std::int32_t index = findEntry(opened.archive, invocation.entry, names);
        if (index < 0)
            reporter.archiveError(opened.path, "no entry " + invocation.entry, ExitStatus::problem);
        else
            writeEntry(opened.archive, index, opened.path, names, streams, reporter);
    });
    return reporter.status();
}
