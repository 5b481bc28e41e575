// kdat mount: the archive's files in a folder, read-only, served until the
// folder is unmounted. What the tree leaves out or joins is told once the
// mount is made; entries that fail to read are told as they are read, once
// each, on the standard error kdat started with, in the background too.
#include <mutex>
#include <string>

#include "kdat/background.h"
#include "kdat/commands.h"
#include "kdat/opened_archive.h"
#include "mounting/mount_service.h"
#include "mounting/mount_tree.h"
#include "names/entry_numbers.h"

namespace {

void tellTreeReports(const MountTree& tree, const std::string& path, const EntryNames& names, Reporter& reporter) {
    for (const TreeReport& report : tree.reports()) {
        const std::string shown = names.shown(report.name);
        if (report.reason.empty())
            reporter.error(path + ": entries " + entryNumberList(report.entries) +
                               " have the same name as Windows compares names: " + shown + "; the last one is shown",
                           ExitStatus::success);
        else
            reporter.entryError(path, report.entries.front() + 1, shown, report.reason, ExitStatus::success);
    }
}

// The mount's lines come from the server's threads; one at a time, as the
// name conversion and the reporter serve one caller at a time.
struct ServingReports {
    const std::string& path;
    const LoadedArchive& archive;
    const EntryNames& names;
    Reporter& reporter;
    std::mutex inUse;

    void entryBroken(std::int32_t index, const std::string& reason) {
        const std::lock_guard<std::mutex> lock(inUse);
        const std::string shown = names.shown(names.read(entryName(archive.entries[index])).text);
        reporter.entryError(path, index + 1, shown, reason, ExitStatus::success);
    }

    void archiveChanged() {
        const std::lock_guard<std::mutex> lock(inUse);
        reporter.error(path + ": the archive changed since it was mounted; its entries read no more",
                       ExitStatus::success);
    }
};

ServingRole startServing(bool foreground) {
    return foreground || goIntoBackground() ? ServingRole::serve : ServingRole::giveUp;
}

}  // namespace

ExitStatus mountArchive(const Invocation& invocation, const EntryNames& names, CommandStreams,
                        Reporter& reporter) {
    if (const std::string unavailable = mountingUnavailable(); !unavailable.empty()) {
        reporter.error(unavailable, ExitStatus::unusable);
        return reporter.status();
    }
    OpenedArchive opened(invocation.singleArchive);
    if (!openForCommand(opened, reporter)) return reporter.status();
    MountTree tree = MountTree::build(opened.archive, names);
    SpanReaderLimits limits;
    limits.cacheBytes = invocation.cacheMiB << 20;
    const MountRequest request{opened.archive, tree, opened.path, invocation.mountPoint, limits};
    ServingReports reports{opened.path, opened.archive, names, reporter, {}};
    MountCallbacks callbacks;
    callbacks.mounted = [&] {
        tellTreeReports(tree, opened.path, names, reporter);
        tree.forgetReports();
        return startServing(invocation.foreground);
    };
    callbacks.entryBroken = [&reports](std::int32_t index, const std::string& reason) { reports.entryBroken(index, reason); };
    callbacks.archiveChanged = [&reports] { reports.archiveChanged(); };
    const MountResult result = serveMount(request, callbacks);
    switch (result.outcome) {
    case MountOutcome::served: break;
    case MountOutcome::notAvailable: reporter.error(result.reason, ExitStatus::unusable); break;
    case MountOutcome::badMountPoint:
    case MountOutcome::cannotMount:
        reporter.error(invocation.mountPoint + ": cannot mount: " + result.reason, ExitStatus::unusable);
        break;
    }
    return reporter.status();
}
