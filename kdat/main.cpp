// kdat: lists, checks, extracts and creates DAT archives for scripts and batches.
// It never prompts, so it runs the same with a terminal or without one.
#include <cstdio>
#include <new>
#include <optional>

#include "kdat/command_line.h"
#include "kdat/commands.h"
#include "kdat/own_window.h"
#include "platform/standard_streams.h"

namespace {

ExitStatus runCommand(const Invocation& invocation, const EntryNames& names, CommandStreams streams,
                      Reporter& reporter) {
    switch (invocation.command) {
    case CommandName::list: return listArchives(invocation, names, streams, reporter);
    case CommandName::info: return describeArchives(invocation, streams, reporter);
    case CommandName::test: return testArchives(invocation, names, streams, reporter);
    case CommandName::extract: return extractArchives(invocation, names, streams, reporter);
    case CommandName::cat: return catEntry(invocation, names, streams, reporter);
    case CommandName::create: return createArchive(invocation, streams, reporter);
    case CommandName::update: return updateArchive(invocation, names, streams, reporter);
    case CommandName::diff: return diffSides(invocation, names, streams, reporter);
    case CommandName::mount: return mountArchive(invocation, names, streams, reporter);
    }
    return ExitStatus::unusable;
}

// Memory can run out anywhere, in a name's conversion as in a payload's
// buffer: it is the machine's want, never a fault of the archive.
ExitStatus runWithinMemory(const Invocation& invocation, const EntryNames& names, CommandStreams streams,
                           Reporter& reporter) {
    try {
        return runCommand(invocation, names, streams, reporter);
    } catch (const std::bad_alloc&) {
        reporter.error("not enough memory", ExitStatus::unusable);
        return reporter.status();
    }
}

ExitStatus withOutputChecked(ExitStatus status, CommandStreams streams, Reporter& reporter) {
    if (std::fflush(streams.out) == 0 && !std::ferror(streams.out)) return status;
    reporter.outputFailed();
    return status > ExitStatus::problem ? status : ExitStatus::problem;
}

}  // namespace

int main(int argc, char** argv) {
    const CommandStreams streams;
    Reporter reporter(streams);
    // Started from Explorer, with files dropped on it or by a double-click.
    if (const auto status = runInOwnWindow(argc, argv, streams, reporter)) return static_cast<int>(*status);
    const CommandLine commandLine = readCommandLine(argc, argv, streams, reporter);
    if (!commandLine.invocation)
        return static_cast<int>(withOutputChecked(commandLine.exitStatus, streams, reporter));
    const Invocation& invocation = *commandLine.invocation;

    EntryNames names;
    std::optional<platform::Utf8Console> utf8Console;
    // create converts names the other way, and shows the tree's paths as they are.
    if (invocation.nameEncoding && invocation.command != CommandName::create) {
        auto converting = EntryNames::convertingFrom(*invocation.nameEncoding);
        if (!converting) {
            reporter.error("unknown name encoding " + *invocation.nameEncoding, ExitStatus::unusable);
            return static_cast<int>(reporter.status());
        }
        names = std::move(*converting);
        utf8Console.emplace();
    }
    return static_cast<int>(withOutputChecked(runWithinMemory(invocation, names, streams, reporter), streams, reporter));
}
