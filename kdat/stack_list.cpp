// kdat list --stack: the files a stack of layers shows, each name once, from
// the layer that wins it, as columns with that layer's path or as one JSON
// document. A folder layer's file has no record in a directory: no number,
// no packed size, no offset; its kind is "file".
#include <algorithm>
#include <cinttypes>
#include <optional>
#include <string>
#include <vector>

#include "kdat/commands.h"
#include "kdat/entry_filter.h"
#include "kdat/json_text.h"
#include "kdat/line_text.h"
#include "kdat/size_form.h"
#include "kdat/stack_layers.h"
#include "names/name_glob.h"
#include "reading/entry_payload.h"

namespace {

// A winner as a row: what its record says, when it comes from an archive.
struct StackRow {
    // Points into the stack's files, so the stack must outlive the row.
    const StackFile* file = nullptr;
    const std::string* layerPath = nullptr;
    const DirectoryEntry* entry = nullptr;  // none for a folder layer's file
    std::int32_t number = 0;                // the entry's number in its archive, from 1

    // The kind comes from the record. No record gives "file", a nonzero packed size gives "zlib",
    // and a packed size of 0 gives "stored".
    const char* kind() const { return !entry ? "file" : entry->packedSize != 0 ? "zlib" : "stored"; }
    // What the file takes in its layer: a folder's file takes its size.
    std::uint64_t stored() const { return entry ? payloadLength(*entry) : file->size; }
};

// A folder layer's file keeps a null entry and number 0. An archive's file takes its record from
// the node it won with, and its number is that node's first entry plus 1, so entry 0 is shown as
// 1.
StackRow rowOf(const LayerStack& stack, const StackFile& file) {
    const StackLayer& layer = stack.layer(file.from.layer);
    StackRow row{&file, &layer.path()};
    if (layer.kind() == LayerKind::archive) {
        row.entry = &layer.entryAt(file.from.node);
        row.number = static_cast<std::int32_t>(layer.tree().node(file.from.node).first) + 1;
    }
    return row;
}

// Rows keep the order of stack.files(). With no active filter, every file is listed; otherwise
// only the files the filter takes are listed.
std::vector<StackRow> listedRows(const LayerStack& stack, EntryFilter& filter) {
    std::vector<StackRow> rows;
    for (const StackFile& file : stack.files())
        if (!filter.active() || filter.takes(file.name)) rows.push_back(rowOf(stack, file));
    return rows;
}

// As list orders one archive's rows; offsets are compared within a layer,
// the layers taken in load order, a folder's files first in theirs.
void orderRows(std::vector<StackRow>& rows, ListOrder order) {
    // Every order uses a stable sort, so ties keep the directory order that the rows arrive in.
    const auto by = [&rows](auto before) { std::stable_sort(rows.begin(), rows.end(), before); };
    switch (order) {
    case ListOrder::directory: break;
    case ListOrder::name: {
        // Each key is computed once per row rather than in every comparison, then the rows are
        // rebuilt in the order of their keys.
        std::vector<std::pair<std::string, StackRow>> keyed;
        keyed.reserve(rows.size());
        for (const StackRow& row : rows) keyed.emplace_back(entryNameKey(row.file->name), row);
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        rows.clear();
        for (auto& [key, row] : keyed) rows.push_back(row);
        break;
    }
    // Largest first; a folder's file compares by its size.
    case ListOrder::size: by([](const StackRow& a, const StackRow& b) { return a.file->size > b.file->size; }); break;
    // stored() gives a folder's file its size, so those files sort among the payload lengths.
    case ListOrder::packed: by([](const StackRow& a, const StackRow& b) { return a.stored() > b.stored(); }); break;
    case ListOrder::offset:
        by([](const StackRow& a, const StackRow& b) {
            // A folder's file counts as offset 0, so it comes first within its layer. The layer
            // index is compared before the offset, so layer 0 at 0x200 precedes layer 1 at 0x10.
            const auto offset = [](const StackRow& row) { return row.entry ? row.entry->offset : 0; };
            return std::pair(a.file->from.layer, offset(a)) < std::pair(b.file->from.layer, offset(b));
        });
        break;
    }
}

struct StackColumns {
    // The starting widths are the minimums; Size, Packed and Layer start as wide as their header
    // words.
    std::size_t number = 4, size = 4, packed = 6, layer = 5;
};

StackColumns measure(const std::vector<StackRow>& rows, const SizeForm& shown) {
    StackColumns columns;
    for (const StackRow& row : rows) {
        // A folder's row measures as "0", which never exceeds the minimum.
        columns.number = std::max(columns.number, std::to_string(row.number).size());
        columns.size = std::max(columns.size, shown(row.file->size).size());
        // A folder's row prints "-" for its packed size, so it is not measured here.
        if (row.entry) columns.packed = std::max(columns.packed, shown.packed(*row.entry).size());
        columns.layer = std::max(columns.layer, shownPath(*row.layerPath).size());
    }
    return columns;
}

void printStackRow(std::FILE* out, const StackColumns& columns, const SizeForm& shown, const StackRow& row,
                   const std::string& shownName) {
    const std::string number = row.entry ? std::to_string(row.number) : "-";
    const std::string packed = row.entry ? shown.packed(*row.entry) : "-";
    // Sixteen bytes hold "0x", eight hex digits and the terminator; a folder's row keeps "-".
    char offset[16] = "-";
    if (row.entry) std::snprintf(offset, sizeof offset, "0x%08" PRIx32, row.entry->offset);
    // These fields and widths must match the header line in listStackAsText. The offset column is
    // fixed at 10 characters, which is "0x" plus eight digits.
    printText(out, "%*s  %-6s  %*s  %*s  %-10s  %-*s  %s\n", static_cast<int>(columns.number), number.c_str(),
              row.kind(), static_cast<int>(columns.size), shown(row.file->size).c_str(),
              static_cast<int>(columns.packed), packed.c_str(), offset, static_cast<int>(columns.layer),
              shownPath(*row.layerPath).c_str(), shownName.c_str());
}

void listStackAsText(const std::vector<StackRow>& rows, const EntryNames& names, const Invocation& invocation,
                     std::FILE* out) {
    const SizeForm shown{invocation.human};
    const StackColumns columns = measure(rows, shown);
    printText(out, "%*s  %-6s  %*s  %*s  %-10s  %-*s  %s\n", static_cast<int>(columns.number), "#", "Kind",
              static_cast<int>(columns.size), "Size", static_cast<int>(columns.packed), "Packed", "Offset",
              static_cast<int>(columns.layer), "Layer", "Name");
    for (const StackRow& row : rows) printStackRow(out, columns, shown, row, names.shown(row.file->name));
}

void printStackTotal(const std::vector<StackRow>& rows, const Invocation& invocation, std::FILE* out) {
    const SizeForm shown{invocation.human};
    // Totals are 64-bit. The stored total counts a folder's file by its size, as stored() gives
    // it.
    std::uint64_t totalSize = 0, totalStored = 0;
    for (const StackRow& row : rows) {
        totalSize += row.file->size;
        totalStored += row.stored();
    }
    printText(out, "%s, %s, %s in the layers\n", counted(rows.size(), "entry", "entries").c_str(),
              shown.total(totalSize).c_str(), shown.total(totalStored).c_str());
}

Json rowAsJson(const StackRow& row, const EntryNames& names) {
    Json record;
    // A folder's row gets JSON null for its number, packed size and offset, so every record
    // carries the same keys.
    record["number"] = row.entry ? Json(row.number) : Json(nullptr);
    setEntryName(record, row.file->name, names);
    record["kind"] = row.kind();
    record["size"] = row.file->size;
    record["packedSize"] = row.entry ? Json(row.entry->packedSize) : Json(nullptr);
    record["offset"] = row.entry ? Json(row.entry->offset) : Json(nullptr);
    record["layer"] = *row.layerPath;
    return record;
}

// Written a record at a time, as list writes an archive's.
void listStackAsJson(const LayerStack& stack, const std::vector<StackRow>& rows, const EntryNames& names,
                     std::FILE* out) {
    // The layers are listed in load order, the same order the "layer" fields refer to.
    Json layers = Json::array();
    for (const auto& layer : stack.layers()) layers.push_back(layer->path());
    printJson(out, "{\"layers\":%s,\"entries\":[", jsonText(layers).c_str());
    bool first = true;
    for (const StackRow& row : rows) {
        // A comma goes before every record except the first, keeping the array valid while each
        // record is written as soon as it is made.
        printJson(out, "%s%s", first ? "" : ",", jsonText(rowAsJson(row, names)).c_str());
        first = false;
    }
    printJson(out, "]}\n");
}

}  // namespace

ExitStatus listStack(const Invocation& invocation, const EntryNames& names, CommandStreams streams,
                     Reporter& reporter) {
    // leftOut is left at success, so entries that a tree left out do not raise list's exit status.
    const std::optional<LayerStack> stack = openStack(invocation, names, reporter);
    // The reporter already holds the failing status that opening told.
    if (!stack) return reporter.status();
    EntryFilter filter(invocation);
    std::vector<StackRow> rows = listedRows(*stack, filter);
    orderRows(rows, invocation.order);
    if (invocation.json) {
        listStackAsJson(*stack, rows, names, streams.out);
        // The JSON form has no total line; unmatched patterns are told after the document closes.
        filter.reportUnmatched(kStackInLines, reporter);
        return reporter.status();
    }
    listStackAsText(rows, names, invocation, streams.out);
    // Unmatched patterns are told between the rows and the total line.
    filter.reportUnmatched(kStackInLines, reporter);
    printStackTotal(rows, invocation, streams.out);
    return reporter.status();
}
