// kdat list: the directory, as aligned columns or as one JSON document per archive.
#include <algorithm>
#include <cinttypes>
#include <string>

#include "names/terminal_text.h"
#include "kdat/commands.h"
#include "kdat/json_text.h"
#include "kdat/opened_archive.h"
#include "names/utf8_text.h"
#include "extraction/entry_payload.h"

namespace {

std::size_t digits(std::uint64_t number) {
    return std::to_string(number).size();
}

struct Columns {
    std::size_t number, size, packed;
};

Columns measureColumns(const LoadedArchive& archive) {
    Columns columns{std::max<std::size_t>(4, digits(static_cast<std::uint64_t>(archive.entryCount))), 4, 6};
    for (std::int32_t i = 0; i < archive.entryCount; ++i) {
        columns.size = std::max(columns.size, digits(archive.entries[i].size));
        columns.packed = std::max(columns.packed, digits(archive.entries[i].packedSize));
    }
    return columns;
}

void printRow(std::FILE* out, const Columns& columns, std::int32_t number, const DirectoryEntry& entry,
              const std::string& shownName) {
    const std::string packed = entry.packedSize != 0 ? std::to_string(entry.packedSize) : "-";
    std::fprintf(out, "%*" PRId32 "  %-6s  %*" PRIu32 "  %*s  0x%08" PRIx32 "  %s\n", static_cast<int>(columns.number),
                 number, entry.packedSize != 0 ? "zlib" : "stored", static_cast<int>(columns.size), entry.size,
                 static_cast<int>(columns.packed), packed.c_str(), entry.offset, shownName.c_str());
}

// A name that does not convert is an error for its entry, and is listed as
// its bytes stand.
std::string decodedOrRaw(const EntryNames& names, const std::string& path, std::int32_t index,
                         std::string_view bytes, Reporter& reporter) {
    DecodedName name = names.read(bytes);
    if (!name.converted) reporter.entryError(path, index + 1, names.shown(name.text), names.conversionFailure());
    return std::move(name.text);
}

void listAsText(const LoadedArchive& archive, const std::string& path, const EntryNames& names, std::FILE* out,
                Reporter& reporter) {
    const Columns columns = measureColumns(archive);
    std::fprintf(out, "%*s  %-6s  %*s  %*s  %-10s  %s\n", static_cast<int>(columns.number), "#", "Kind",
                 static_cast<int>(columns.size), "Size", static_cast<int>(columns.packed), "Packed", "Offset", "Name");
    std::uint64_t totalSize = 0, totalInArchive = 0;
    for (std::int32_t i = 0; i < archive.entryCount; ++i) {
        const DirectoryEntry& entry = archive.entries[i];
        const std::string name = decodedOrRaw(names, path, i, entryName(entry), reporter);
        printRow(out, columns, i + 1, entry, names.shown(name));
        totalSize += entry.size;
        totalInArchive += payloadLength(entry);
    }
    std::fprintf(out, "%s, %s, %s in the archive\n",
                 counted(static_cast<std::uint64_t>(archive.entryCount), "entry", "entries").c_str(),
                 counted(totalSize, "byte", "bytes").c_str(), counted(totalInArchive, "byte", "bytes").c_str());
}

Json entryAsJson(std::int32_t number, const DirectoryEntry& entry, const std::string& name) {
    Json record;
    record["number"] = number;
    setEntryName(record, name);
    record["kind"] = entry.packedSize != 0 ? "zlib" : "stored";
    record["size"] = entry.size;
    record["packedSize"] = entry.packedSize;
    record["offset"] = entry.offset;
    return record;
}

// Written a record at a time: a directory of millions of entries needs no
// document of its size in memory.
void listAsJson(const LoadedArchive& archive, const std::string& path, const EntryNames& names, std::FILE* out,
                Reporter& reporter) {
    std::fprintf(out, "{\"archive\":%s,\"directoryOffset\":%" PRIu32 ",\"directoryLength\":%" PRIu32 ",\"entries\":[",
                 jsonText(path).c_str(), archive.header->directoryOffset, archive.header->directoryLength);
    for (std::int32_t i = 0; i < archive.entryCount; ++i) {
        const DirectoryEntry& entry = archive.entries[i];
        const std::string name = decodedOrRaw(names, path, i, entryName(entry), reporter);
        std::fprintf(out, "%s%s", i > 0 ? "," : "", jsonText(entryAsJson(i + 1, entry, name)).c_str());
    }
    std::fprintf(out, "]}\n");
}

}  // namespace

ExitStatus listArchives(const Invocation& invocation, const EntryNames& names, CommandStreams streams,
                        Reporter& reporter) {
    const bool several = invocation.archives.size() > 1;
    bool first = true;
    forEachArchive(invocation, reporter, [&](OpenedArchive& opened) {
        if (invocation.json) {
            listAsJson(opened.archive, opened.path, names, streams.out, reporter);
        } else {
            if (several) std::fprintf(streams.out, "%s%s:\n", first ? "" : "\n", terminalSafe(opened.path).c_str());
            listAsText(opened.archive, opened.path, names, streams.out, reporter);
        }
        first = false;
    });
    return reporter.status();
}
