// kdat list: the directory, or the entries -i and -x choose from it, as
// aligned columns, in the order --sort asks for, or as one JSON document per
// archive.
#include <algorithm>
#include <cinttypes>
#include <string>
#include <vector>

#include "kdat/commands.h"
#include "kdat/entry_filter.h"
#include "kdat/human_size.h"
#include "kdat/json_text.h"
#include "kdat/line_text.h"
#include "kdat/list_order.h"
#include "kdat/size_form.h"
#include "kdat/opened_archive.h"
#include "names/utf8_text.h"
#include "reading/entry_payload.h"

namespace {

std::size_t digits(std::uint64_t number) {
    return std::to_string(number).size();
}

struct Columns {
    std::size_t number, size, packed;
};

// The entries listed, by index, in directory order. The filters match a
// name that does not convert by its bytes as they stand, as extract does.
std::vector<std::int32_t> listedIndices(const LoadedArchive& archive, const EntryNames& names, EntryFilter& filter) {
    std::vector<std::int32_t> listed;
    listed.reserve(static_cast<std::size_t>(archive.entryCount));
    for (std::int32_t i = 0; i < archive.entryCount; ++i)
        if (!filter.active() || filter.takes(names.read(entryName(archive.entries[i])).text)) listed.push_back(i);
    return listed;
}

// The number column is as wide as the highest number listed, in whatever order.
Columns measureColumns(const LoadedArchive& archive, const std::vector<std::int32_t>& listed, const SizeForm& shown) {
    const std::uint64_t highest =
        listed.empty() ? 0 : static_cast<std::uint64_t>(*std::max_element(listed.begin(), listed.end())) + 1;
    Columns columns{std::max<std::size_t>(4, digits(highest)), 4, 6};
    for (const std::int32_t i : listed) {
        columns.size = std::max(columns.size, shown(archive.entries[i].size).size());
        columns.packed = std::max(columns.packed, shown.packed(archive.entries[i]).size());
    }
    return columns;
}

void printRow(std::FILE* out, const Columns& columns, const SizeForm& shown, std::int32_t number,
              const DirectoryEntry& entry, const std::string& shownName) {
    printText(out, "%*" PRId32 "  %-6s  %*s  %*s  0x%08" PRIx32 "  %s\n", static_cast<int>(columns.number), number,
              entry.packedSize != 0 ? "zlib" : "stored", static_cast<int>(columns.size), shown(entry.size).c_str(),
              static_cast<int>(columns.packed), shown.packed(entry).c_str(), entry.offset, shownName.c_str());
}

// A name that does not convert is an error for its entry, and is listed as
// its bytes stand.
std::string decodedOrRaw(const EntryNames& names, const std::string& path, std::int32_t index,
                         std::string_view bytes, Reporter& reporter) {
    DecodedName name = names.read(bytes);
    if (!name.converted) reporter.entryError(path, index + 1, names.shown(name.text), names.conversionFailure());
    return std::move(name.text);
}

// Unmatched -i patterns are told after the rows, before the total line.
void listAsText(const LoadedArchive& archive, const std::string& path, const EntryNames& names, EntryFilter& filter,
                const Invocation& invocation, std::FILE* out, Reporter& reporter) {
    std::vector<std::int32_t> listed = listedIndices(archive, names, filter);
    orderListing(listed, archive, names, invocation.order);
    const SizeForm shown{invocation.human};
    const Columns columns = measureColumns(archive, listed, shown);
    printText(out, "%*s  %-6s  %*s  %*s  %-10s  %s\n", static_cast<int>(columns.number), "#", "Kind",
                 static_cast<int>(columns.size), "Size", static_cast<int>(columns.packed), "Packed", "Offset", "Name");
    std::uint64_t totalSize = 0, totalInArchive = 0;
    for (const std::int32_t i : listed) {
        const DirectoryEntry& entry = archive.entries[i];
        const std::string name = decodedOrRaw(names, path, i, entryName(entry), reporter);
        printRow(out, columns, shown, i + 1, entry, names.shown(name));
        totalSize += entry.size;
        totalInArchive += payloadLength(entry);
    }
    filter.reportUnmatched(path, reporter);
    printText(out, "%s, %s, %s in the archive\n", counted(listed.size(), "entry", "entries").c_str(),
              shown.total(totalSize).c_str(), shown.total(totalInArchive).c_str());
}

Json entryAsJson(std::int32_t number, const DirectoryEntry& entry, const std::string& name, const EntryNames& names) {
    Json record;
    record["number"] = number;
    setEntryName(record, name, names);
    record["kind"] = entry.packedSize != 0 ? "zlib" : "stored";
    record["size"] = entry.size;
    record["packedSize"] = entry.packedSize;
    record["offset"] = entry.offset;
    return record;
}

// Written a record at a time: a directory of millions of entries needs no
// document of its size in memory. Unmatched -i patterns are told after the
// document, which is one line.
void listAsJson(const LoadedArchive& archive, const std::string& path, const EntryNames& names, EntryFilter& filter,
                std::FILE* out, Reporter& reporter) {
    const std::vector<std::int32_t> listed = listedIndices(archive, names, filter);
    printJson(out, "{\"archive\":%s,\"directoryOffset\":%" PRIu32 ",\"directoryLength\":%" PRIu32 ",\"entries\":[",
                 jsonText(path).c_str(), archive.header->directoryOffset, archive.header->directoryLength);
    bool first = true;
    for (const std::int32_t i : listed) {
        const DirectoryEntry& entry = archive.entries[i];
        const std::string name = decodedOrRaw(names, path, i, entryName(entry), reporter);
        printJson(out, "%s%s", first ? "" : ",", jsonText(entryAsJson(i + 1, entry, name, names)).c_str());
        first = false;
    }
    printJson(out, "]}\n");
    filter.reportUnmatched(path, reporter);
}

}  // namespace

ExitStatus listArchives(const Invocation& invocation, const EntryNames& names, CommandStreams streams,
                        Reporter& reporter) {
    if (invocation.stack) return listStack(invocation, names, streams, reporter);
    const bool several = invocation.archives.size() > 1;
    bool first = true;
    forEachArchive(invocation, reporter, [&](OpenedArchive& opened) {
        EntryFilter filter(invocation);
        if (invocation.json) {
            listAsJson(opened.archive, opened.path, names, filter, streams.out, reporter);
        } else {
            if (several) printText(streams.out, "%s%s:\n", first ? "" : "\n", shownPath(opened.path).c_str());
            listAsText(opened.archive, opened.path, names, filter, invocation, streams.out, reporter);
        }
        first = false;
    });
    return reporter.status();
}
