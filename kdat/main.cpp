// kdat: lists, checks, extracts and creates DAT archives for scripts and batches.
// It never prompts, so it runs the same with a terminal or without one.
#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "kdat/command_line.h"
#include "kdat/commands.h"
#include "kdat/line_text.h"
#include "kdat/own_window.h"
#include "kdat/program_arguments.h"
#include "platform/path_spelling.h"

namespace {

ExitStatus runCommand(const Invocation& invocation, const EntryNames& names, CommandStreams streams,
                      Reporter& reporter) {
    switch (invocation.command) {
    case CommandName::list: return listArchives(invocation, names, streams, reporter);
    case CommandName::info: return describeArchives(invocation, streams, reporter);
    case CommandName::test: return testArchives(invocation, names, streams, reporter);
    case CommandName::extract: return extractArchives(invocation, names, streams, reporter);
    case CommandName::cat: return catEntries(invocation, names, streams, reporter);
    case CommandName::create: return createArchive(invocation, streams, reporter);
    case CommandName::update: return updateArchive(invocation, names, streams, reporter);
    case CommandName::diff: return diffSides(invocation, names, streams, reporter);
    case CommandName::mount: return mountArchive(invocation, names, streams, reporter);
    case CommandName::conflicts: return tellConflicts(invocation, names, streams, reporter);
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

// A write that failed earlier leaves the stream's error set and its bytes
// in the buffer: the flush meets the fault again and leaves its reason in
// errno, which stays 0 when there was nothing left to try.
ExitStatus withOutputChecked(ExitStatus status, CommandStreams streams, Reporter& reporter) {
    errno = 0;
    if (std::fflush(streams.out) == 0 && !std::ferror(streams.out)) return status;
    reporter.outputFailed(errno);
    return status > ExitStatus::problem ? status : ExitStatus::problem;
}

}  // namespace

int main(int argc, char** argv) {
    platform::spellPathsAs(platform::PathSpelling::wtf8);
    const CommandStreams streams;
    Reporter reporter(streams);
    const std::vector<std::string> arguments = programArguments(argc, argv);
    // Started from Explorer, with files dropped on it or by a double-click.
    if (const auto status = runInOwnWindow(arguments, streams, reporter)) return static_cast<int>(*status);
    CommandLine commandLine = readCommandLine(arguments, streams, reporter);
    if (!commandLine.invocation)
        return static_cast<int>(withOutputChecked(commandLine.exitStatus, streams, reporter));
    Invocation& invocation = *commandLine.invocation;

    EntryNames names;
    // create converts names the other way, and shows the tree's paths as they are.
    if (invocation.nameEncoding && invocation.command != CommandName::create) {
        auto converting = EntryNames::convertingFrom(*invocation.nameEncoding);
        if (!converting) {
            reporter.error("unknown name encoding " + *invocation.nameEncoding, ExitStatus::unusable);
            return static_cast<int>(reporter.status());
        }
        names = std::move(*converting);
    }
    writeLinesIn(names.form());
    spellEntryArgumentsIn(invocation, names.form());
    return static_cast<int>(withOutputChecked(runWithinMemory(invocation, names, streams, reporter), streams, reporter));
}
