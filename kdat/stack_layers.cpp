/*
 * Gathers the paths of a stack's layers from a layers list and the operands, opens each path into
 * a layer, and builds one LayerStack from them. stackLayerPaths feeds openStack. For each layer it
 * opens, openStack tells what the folder walk and the tree reported, then has the tree forget
 * those reports. Every path is tried even after one fails, so each failure is told, but any
 * failure yields no stack.
 */
#include "kdat/stack_layers.h"

#include "kdat/line_text.h"
#include "kdat/opened_archive.h"
#include "layering/layer_list.h"
#include "names/entry_numbers.h"

std::optional<std::vector<std::string>> stackLayerPaths(const Invocation& invocation, Reporter& reporter) {
    std::vector<std::string> paths;
    if (invocation.layersFile) {
        const LayerList list = readLayerList(*invocation.layersFile);
        if (!list.failure.empty()) {
            reporter.archiveError(*invocation.layersFile, pathInLine("cannot read the list of layers: " + list.failure));
            return std::nullopt;
        }
        paths = list.paths;
    }
    // The operands follow the list's paths, so load order is list first: list "a", "b" and operand
    // "c" give a, b, c.
    paths.insert(paths.end(), invocation.archives.begin(), invocation.archives.end());
    if (paths.empty()) {
        reporter.archiveError(*invocation.layersFile, "the list names no layer");
        return std::nullopt;
    }
    return paths;
}

namespace {

void tellFolderWalk(const FolderFiles& folder, Reporter& reporter) {
    for (const std::string& warning : folder.warnings) reporter.warning(pathInLine(warning));
    for (const std::string& failure : folder.failures) reporter.error(pathInLine(failure), ExitStatus::unusable);
}

}  // namespace

std::optional<LayerStack> openStack(const Invocation& invocation, const EntryNames& names, Reporter& reporter,
                                    ExitStatus leftOut, const LayerLocator& locate) {
    const std::optional<std::vector<std::string>> paths = stackLayerPaths(invocation, reporter);
    if (!paths) return std::nullopt;
    std::vector<std::unique_ptr<StackLayer>> layers;
    bool allOpened = true;
    for (const std::string& path : *paths) {
        // Without a locator, an empty string is passed as the location.
        LayerOpening opening = openLayer(path, names, locate ? locate(path) : std::string());
        if (!opening.layer) {
            reporter.archiveError(path, pathInLine(archiveOpeningFailure(opening.archiveFailure, path)));
            allOpened = false;
            // The loop continues rather than returning, so one run tells every layer that cannot
            // be opened.
            continue;
        }
        if (opening.layer->kind() == LayerKind::folder) tellFolderWalk(opening.layer->folderFiles(), reporter);
        tellTreeReports(opening.layer->tree(), path, names, reporter, leftOut);
        // The reports are dropped once told, so nothing later tells them a second time.
        opening.layer->tree().forgetReports();
        layers.push_back(std::move(opening.layer));
    }
    if (!allOpened) return std::nullopt;
    const StackOrder order = invocation.firstWins ? StackOrder::firstWins : StackOrder::laterWins;
    return LayerStack(std::move(layers), order, names.form());
}

void tellTreeReports(const FileTree& tree, const std::string& path, const EntryNames& names, Reporter& reporter,
                     ExitStatus leftOut) {
    for (const TreeReport& report : tree.reports()) {
        const std::string shown = names.shown(report.name);
        // An empty reason marks a name that several entries share. It is told with success as its
        // status, so it never changes the exit status. Any other report is told under the first
        // entry's number, counted from 1: index 0 is told as 1.
        if (report.reason.empty())
            reporter.error(path + ": entries " + entryNumberList(report.entries) +
                               " have the same name as Windows compares names: " + shown + "; the last one is shown",
                           ExitStatus::success);
        else
            reporter.entryError(path, report.entries.front() + 1, shown, report.reason, leftOut);
    }
}
