// kdat conflicts: the names two or more layers of a stack hold, the layer
// whose copy the game gets, and whether each copy it hides has the same
// bytes; a modder's question of which mods fight over a name, and whether
// it matters.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_format.h"
#include "kdat/commands.h"
#include "kdat/invocation_defaults.h"
#include "kdat/json_text.h"
#include "kdat/line_text.h"
#include "kdat/stack_layers.h"
#include "layering/clash_comparison.h"

namespace {

using Comparisons = std::vector<std::vector<CopyComparison>>;

// A whole name's verdict: different when any copy is, unread when a copy
// could not be told either way.
enum class ClashVerdict { same, different, unread };

// Gives a name's verdict from the comparisons of its hidden copies. The first copy that is neither
// the same nor unreadable returns different at once, so a folder or file standing against the
// other kind also counts as different. Unreadable copies only downgrade the result to unread, and
// only if no different copy follows. For example, {same, unreadable, differs} gives different,
// {same, unreadable} gives unread, and an empty list stays same.
ClashVerdict clashVerdict(const std::vector<CopyComparison>& copies) {
    ClashVerdict verdict = ClashVerdict::same;
    for (const CopyComparison& copy : copies) {
        if (copy.verdict == CopyVerdict::unreadable) verdict = ClashVerdict::unread;
        else if (copy.verdict != CopyVerdict::same) return ClashVerdict::different;
    }
    return verdict;
}

// One tally per clashing name: each name lands in exactly one of the three counts, so their sum is
// the number of rows compared.
struct ClashCounts {
    std::uint64_t same = 0;
    std::uint64_t different = 0;
    std::uint64_t unread = 0;
};

// Each row of `comparisons` is one clashing name, and it is counted once by clashVerdict's verdict
// over all its hidden copies.
ClashCounts countClashes(const Comparisons& comparisons) {
    ClashCounts counts;
    for (const std::vector<CopyComparison>& copies : comparisons) {
        switch (clashVerdict(copies)) {
        case ClashVerdict::same: ++counts.same; break;
        case ClashVerdict::different: ++counts.different; break;
        case ClashVerdict::unread: ++counts.unread; break;
        }
    }
    return counts;
}

// A file that could not be read is told as `kdat diff` tells it, once
// however many copies it was compared with.
void tellUnread(const LayerStack& stack, const Comparisons& comparisons, const EntryNames& names,
                Reporter& reporter) {
    // Keyed by layer index and node, so a file that was unreadable in several comparisons (say, as
    // the winner against three hidden copies) is told only once.
    std::set<std::pair<std::uint32_t, NodeIndex>> told;
    for (const std::vector<CopyComparison>& copies : comparisons) {
        for (const CopyComparison& copy : copies) {
            if (copy.verdict != CopyVerdict::unreadable) continue;
            // insert's second is false when the pair was already told.
            if (!told.insert({copy.unread.layer, copy.unread.node}).second) continue;
            const StackLayer& layer = stack.layer(copy.unread.layer);
            // A folder layer's file is told by its shown path. An archive layer's entry is told by
            // the archive's path, its entry number and its name.
            if (layer.kind() == LayerKind::folder) {
                reporter.error(pathInLine(layer.folderFileAt(copy.unread.node).shownPath + ": " + copy.failure),
                               ExitStatus::unusable);
                continue;
            }
            // The node's first member is the entry's index in the archive. It is widened and shown
            // counting from 1, as diff numbers its entries.
            const NodeIndex index = layer.tree().node(copy.unread.node).first;
            const std::string name = names.read(entryName(layer.entryAt(copy.unread.node))).text;
            reporter.entryError(layer.path(), static_cast<std::int64_t>(index) + 1, names.shown(name), copy.failure,
                                ExitStatus::unusable);
        }
    }
}

// Words for the text output, where a verdict follows a layer's path in parentheses. The trailing
// empty string is reached only for a value outside the enum.
const char* verdictWords(CopyVerdict verdict) {
    switch (verdict) {
    case CopyVerdict::same: return "same";
    case CopyVerdict::differs: return "differs";
    case CopyVerdict::aFolder: return "a folder";
    case CopyVerdict::aFile: return "a file";
    case CopyVerdict::unreadable: return "not read";
    }
    return "";
}

// Single-word keys for the JSON output; they differ from verdictWords where the text uses an
// article or a phrase.
const char* verdictKey(CopyVerdict verdict) {
    switch (verdict) {
    case CopyVerdict::same: return "same";
    case CopyVerdict::differs: return "differs";
    case CopyVerdict::aFolder: return "folder";
    case CopyVerdict::aFile: return "file";
    case CopyVerdict::unreadable: return "unread";
    }
    return "";
}

// Unread is added only when some name could not be judged. With 4 clashes and counts of 1
// different, 2 same and 1 unread, the line reads: counted's words for 4 names, then "held by more
// than one layer: 1 different, 2 the same, 1 not read".
std::string closingLine(std::size_t clashes, const ClashCounts& counts) {
    if (clashes == 0) return "no name held by more than one layer";
    std::string line = counted(clashes, "name", "names") + " held by more than one layer: " +
                       std::to_string(counts.different) + " different, " + std::to_string(counts.same) + " the same";
    if (counts.unread > 0) line += ", " + std::to_string(counts.unread) + " not read";
    return line;
}

// The comparisons run parallel to stack.clashes(): comparisons[c][h] is hidden copy h of clash c.
// Each clash becomes one line of the form "name: winner over hidden (verdict), hidden (verdict)".
// The closing line is printed even when there are no clashes.
void writeText(const LayerStack& stack, const Comparisons& comparisons, const EntryNames& names, std::FILE* out) {
    const std::vector<StackClash>& clashes = stack.clashes();
    for (std::size_t c = 0; c < clashes.size(); ++c) {
        std::string line = names.shown(clashes[c].name) + ": " + shownPath(stack.layer(clashes[c].winner.layer).path()) +
                           " over ";
        for (std::size_t h = 0; h < clashes[c].hidden.size(); ++h) {
            if (h > 0) line += ", ";
            line += shownPath(stack.layer(clashes[c].hidden[h].layer).path()) + " (" +
                    verdictWords(comparisons[c][h].verdict) + ")";
        }
        printText(out, "%s\n", line.c_str());
    }
    printText(out, "%s\n", closingLine(clashes.size(), countClashes(comparisons)).c_str());
}

// Builds the whole document in memory and prints it once. Layers are listed in stack order with
// their kind, each conflict gives its winner and its hidden copies with verdict keys, and
// counts.names is the number of clashes.
void writeJson(const LayerStack& stack, const Comparisons& comparisons, const EntryNames& names, std::FILE* out) {
    Json document;
    document["layers"] = Json::array();
    for (const auto& layer : stack.layers())
        document["layers"].push_back(
            {{"path", layer->path()}, {"kind", layer->kind() == LayerKind::folder ? "folder" : "archive"}});
    document["conflicts"] = Json::array();
    const std::vector<StackClash>& clashes = stack.clashes();
    for (std::size_t c = 0; c < clashes.size(); ++c) {
        Json record;
        setEntryName(record, clashes[c].name, names);
        record["winner"] = stack.layer(clashes[c].winner.layer).path();
        record["hidden"] = Json::array();
        for (std::size_t h = 0; h < clashes[c].hidden.size(); ++h)
            record["hidden"].push_back({{"layer", stack.layer(clashes[c].hidden[h].layer).path()},
                                        {"verdict", verdictKey(comparisons[c][h].verdict)}});
        document["conflicts"].push_back(std::move(record));
    }
    const ClashCounts counts = countClashes(comparisons);
    document["counts"] = {{"names", clashes.size()},
                          {"different", counts.different},
                          {"same", counts.same},
                          {"unread", counts.unread}};
    printJson(out, "%s\n", jsonText(document).c_str());
}

}  // namespace

// If the stack does not open, the status openStack already raised is returned and nothing is
// written. Otherwise clashes are compared on the threads the invocation allows, unreadable files
// are reported before any output, and then either JSON or text is written. JSON is written even
// under quiet.
ExitStatus tellConflicts(const Invocation& invocation, const EntryNames& names, CommandStreams streams,
                         Reporter& reporter) {
    const std::optional<LayerStack> stack = openStack(invocation, names, reporter);
    if (!stack) return reporter.status();
    const Comparisons comparisons = compareClashes(*stack, threadsToUse(invocation));
    tellUnread(*stack, comparisons, names, reporter);
    // A different copy raises the problem status even when quiet suppresses the text, so the exit
    // status alone tells whether the mods fight.
    if (countClashes(comparisons).different > 0) reporter.raise(ExitStatus::problem);
    if (invocation.json)
        writeJson(*stack, comparisons, names, streams.out);
    else if (!invocation.quiet)
        writeText(*stack, comparisons, names, streams.out);
    return reporter.status();
}
