// kdat mount: the files of an archive, or of a stack of layers, in a
// folder, read-only, served until the folder is unmounted. What each layer's
// tree leaves out or joins is told as the layers are opened; once the mount
// is made one line on standard output says it is there. Entries that fail
// to read are told as they are read, once each, on the standard error kdat
// started with, in the background too, and so is the replacement or the
// rewriting of an archive layer, which the mount follows. kdat mount -u
// takes a kdat mount down.
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "kdat/background.h"
#include "kdat/commands.h"
#include "kdat/line_text.h"
#include "kdat/stack_layers.h"
#include "mounting/mount_removal.h"
#include "mounting/mount_service.h"
#include "platform/archive_folder_rules.h"
#include "platform/current_folder.h"
#include "layering/layer_stack.h"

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
            told(path + ": being rewritten in place; its files read no more until it is whole");
        };
        callbacks.replaced = [this](const std::string& path) {
            told(path + ": replaced; the mount serves the new archive");
        };
        callbacks.replacementUnusable = [this](const std::string& path, ReplacementTrouble trouble, bool bytesGone) {
            told(path + troubleWords(trouble, bytesGone));
        };
    }

    // Once the file served was rewritten in place its old bytes are gone:
    // nothing is read from the layer until a good archive comes.
    static std::string troubleWords(ReplacementTrouble trouble, bool bytesGone) {
        const bool missing = trouble == ReplacementTrouble::missing;
        if (bytesGone)
            return std::string(missing ? ": rewritten in place, then removed"
                                       : ": rewritten in place into a file that is not a DAT archive") +
                   "; its files read no more until a good archive comes";
        return std::string(missing ? ": no longer there" : ": replaced by a file that is not a DAT archive") +
               "; the mount serves the old one";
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
    return "kdat mount -u " + shownPath(shellWord(mountPoint));
}

// One layer by its path, a stack by its number of layers.
std::string mountedLayers(const LayerStack& stack) {
    if (stack.layers().size() == 1) return shownPath(stack.layer(0).path());
    return std::to_string(stack.layers().size()) + " layers";
}

// Said once the mount is there, so that a mount served in the foreground
// does not look hung, and a script sees where it went.
void tellMounted(const Invocation& invocation, const std::string& layers, std::FILE* out) {
    if (invocation.quiet) return;
    printText(out, "mounted %s on %s; %s unmounts it\n", layers.c_str(),
              shownPath(invocation.mountPoint).c_str(), unmountCommand(invocation.mountPoint).c_str());
    std::fflush(out);
}

ServingRole startServing(const Invocation& invocation, const std::string& layers, std::FILE* out) {
    const auto tell = [&] { tellMounted(invocation, layers, out); };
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

// Nothing on success; one line otherwise.
void tellUnmountFailure(const UnmountResult& result, const std::string& mountPoint, Reporter& reporter) {
    const auto fail = [&](const std::string& words) { reporter.error(mountPoint + ": " + words, ExitStatus::unusable); };
    switch (result.outcome) {
    case UnmountOutcome::unmounted: break;
    case UnmountOutcome::notAvailable: reporter.error(result.reason, ExitStatus::unusable); break;
    case UnmountOutcome::noSuchFolder: fail("cannot unmount: no such folder"); break;
    case UnmountOutcome::notMounted: fail("not a mount point"); break;
    case UnmountOutcome::notKdatMount: fail("not a kdat mount (" + result.reason + "); left as it is"); break;
    case UnmountOutcome::inUse: fail("cannot unmount: in use (a file open in it, or a current folder)"); break;
    case UnmountOutcome::cannotUnmount: fail("cannot unmount: " + result.reason); break;
    }
}

// A mount in the background serves from the root folder, where a relative
// path leads nowhere: each layer is opened, and opened again as it changes,
// from where the mount was made. Mounts are served on POSIX hosts alone.
std::string lastingLocation(const std::string& path) {
    char current[4096];
    if (!platform::copyCurrentFolder(current, sizeof current)) return path;
    return platform::posixAbsolutePath(current, path);
}

}  // namespace

ExitStatus mountArchive(const Invocation& invocation, const EntryNames& names, CommandStreams streams,
                        Reporter& reporter) {
    if (const std::string unavailable = mountingUnavailable(); !unavailable.empty()) {
        reporter.error(unavailable, ExitStatus::unusable);
        return reporter.status();
    }
    if (invocation.unmount) {
        tellUnmountFailure(unmountKdatMount(invocation.mountPoint), invocation.mountPoint, reporter);
        return reporter.status();
    }
    std::optional<LayerStack> stack = openStack(invocation, names, reporter, ExitStatus::success, lastingLocation);
    if (!stack) return reporter.status();
    SpanReaderLimits limits;
    limits.cacheBytes = invocation.cacheMiB << 20;
    const StackOrder order = invocation.firstWins ? StackOrder::firstWins : StackOrder::laterWins;
    const MountRequest request{*stack, names, order, invocation.mountPoint, limits};
    ServingReports reports{names, reporter, {}};
    MountCallbacks callbacks;
    callbacks.mounted = [&] { return startServing(invocation, mountedLayers(*stack), streams.out); };
    reports.connect(callbacks);
    tellMountFailure(serveMount(request, callbacks), invocation.mountPoint, reporter);
    return reporter.status();
}
