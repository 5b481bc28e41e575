// kdat mount: the archive's files in a folder, read-only, served until the
// folder is unmounted. What the tree leaves out or joins is told once the
// mount is made, then one line on standard output says it is there;
// entries that fail to read are told as they are read, once each, on the
// standard error kdat started with, in the background too, and so is the
// archive's replacement, which the mount follows.
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "kdat/background.h"
#include "kdat/commands.h"
#include "kdat/line_text.h"
#include "kdat/opened_archive.h"
#include "kdat/stack_layers.h"
#include "mounting/mount_service.h"
#include "layering/file_tree.h"

namespace {

// The mount's lines come from the server's threads; one at a time, as the
// name conversion and the reporter serve one caller at a time.
struct ServingReports {
    const EntryNames& names;
    Reporter& reporter;
    std::mutex inUse;

    void entryBroken(const std::string& path, const LoadedArchive& archive, std::int32_t index,
                     const std::string& reason) {
        const std::lock_guard<std::mutex> lock(inUse);
        const std::string shown = names.shown(names.read(entryName(archive.entries[index])).text);
        reporter.entryError(path, index + 1, shown, reason, ExitStatus::success);
    }

    void told(const std::string& line) {
        const std::lock_guard<std::mutex> lock(inUse);
        reporter.error(line, ExitStatus::success);
    }

    void connect(MountCallbacks& callbacks) {
        callbacks.entryBroken = [this](const std::string& path, const LoadedArchive& archive, std::int32_t index,
                                       const std::string& reason) { entryBroken(path, archive, index, reason); };
        callbacks.archiveChanged = [this](const std::string& path) {
            told(path + ": the archive changed since it was mounted; its entries read no more");
        };
        callbacks.replaced = [this](const std::string& path) {
            told(path + ": replaced; the mount serves the new archive");
        };
        callbacks.replacementUnusable = [this](const std::string& path, ReplacementTrouble trouble) {
            told(path + (trouble == ReplacementTrouble::missing ? ": no longer there"
                                                                : ": replaced by a file that is not a DAT archive") +
                 "; the mount serves the old one");
        };
    }
};

// A path as a shell takes it back as one word: quoted when it needs to be,
// so that the command told to unmount can be pasted as it stands.
std::string shellWord(const std::string& path) {
    constexpr std::string_view kPlain =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@%+=:,./_-";
    if (!path.empty() && path.find_first_not_of(kPlain) == std::string::npos) return path;
    std::string quoted = "'";
    for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string unmountCommand(const std::string& mountPoint) {
    return "fusermount3 -u " + shownPath(shellWord(mountPoint));
}

// Said once the mount is there, so that a mount served in the foreground
// does not look hung, and a script sees where it went.
void tellMounted(const Invocation& invocation, const std::string& archive, std::FILE* out) {
    if (invocation.quiet) return;
    printText(out, "mounted %s on %s; %s unmounts it\n", shownPath(archive).c_str(),
              shownPath(invocation.mountPoint).c_str(), unmountCommand(invocation.mountPoint).c_str());
    std::fflush(out);
}

ServingRole startServing(const Invocation& invocation, const std::string& archive, std::FILE* out) {
    const auto tell = [&] { tellMounted(invocation, archive, out); };
    if (!invocation.foreground) return goIntoBackground(tell) ? ServingRole::serve : ServingRole::giveUp;
    tell();
    return ServingRole::serve;
}

void tellMountFailure(const MountResult& result, const std::string& mountPoint, Reporter& reporter) {
    const std::string unmounts = unmountCommand(mountPoint) + " unmounts it";
    switch (result.outcome) {
    case MountOutcome::served: break;
    case MountOutcome::notAvailable: reporter.error(result.reason, ExitStatus::unusable); break;
    case MountOutcome::alreadyMounted:
        reporter.error(mountPoint + ": already a mount point; " + unmounts, ExitStatus::unusable);
        break;
    case MountOutcome::abandonedMount:
        reporter.error(mountPoint + ": already a mount point, whose server has ended; " + unmounts,
                       ExitStatus::unusable);
        break;
    case MountOutcome::badMountPoint:
    case MountOutcome::cannotMount:
        reporter.error(mountPoint + ": cannot mount: " + result.reason, ExitStatus::unusable);
        break;
    }
}

}  // namespace

ExitStatus mountArchive(const Invocation& invocation, const EntryNames& names, CommandStreams streams,
                        Reporter& reporter) {
    if (const std::string unavailable = mountingUnavailable(); !unavailable.empty()) {
        reporter.error(unavailable, ExitStatus::unusable);
        return reporter.status();
    }
    if (invocation.archives.size() != 1 || invocation.layersFile) {
        reporter.error("mount: a stack of layers is not served yet; give one ARCHIVE", ExitStatus::unusable);
        return reporter.status();
    }
    OpenedArchive opened(invocation.archives.front());
    if (!openForCommand(opened, reporter)) return reporter.status();
    FileTree tree = FileTree::build(opened.archive, names);
    SpanReaderLimits limits;
    limits.cacheBytes = invocation.cacheMiB << 20;
    const MountRequest request{opened.archive, tree, names, opened.path, invocation.mountPoint, limits};
    ServingReports reports{names, reporter, {}};
    MountCallbacks callbacks;
    callbacks.mounted = [&] {
        tellTreeReports(tree, opened.path, names, reporter);
        tree.forgetReports();
        return startServing(invocation, opened.path, streams.out);
    };
    reports.connect(callbacks);
    tellMountFailure(serveMount(request, callbacks), invocation.mountPoint, reporter);
    return reporter.status();
}
