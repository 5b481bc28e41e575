// kdat: lists, checks, extracts and creates DAT archives for scripts and batches.
// It never prompts, so it runs the same with a terminal or without one.
#include <cstdio>
#include <optional>

#include "kdat/command_line.h"
#include "kdat/commands.h"
#include "platform/standard_streams.h"

namespace {

ExitStatus runCommand(const Invocation& invocation, const EntryNames& names, CommandStreams streams) {
    switch (invocation.command) {
    case CommandName::list: return listArchives(invocation, names, streams);
    case CommandName::info: return describeArchives(invocation, streams);
    case CommandName::test: return testArchives(invocation, names, streams);
    case CommandName::extract: return extractArchives(invocation, names, streams);
    case CommandName::cat: return catEntry(invocation, names, streams);
    case CommandName::create: return createArchive(invocation, streams);
    }
    return ExitStatus::unusable;
}

// Output that never arrived (a full disk, a closed pipe) is a failure too.
ExitStatus withOutputChecked(ExitStatus status, CommandStreams streams) {
    if (std::fflush(streams.out) == 0 && !std::ferror(streams.out)) return status;
    std::fprintf(streams.err, "kdat: cannot write to standard output\n");
    return status > ExitStatus::problem ? status : ExitStatus::problem;
}

}  // namespace

int main(int argc, char** argv) {
    const CommandStreams streams;
    const CommandLine commandLine = readCommandLine(argc, argv, streams);
    if (!commandLine.invocation) return static_cast<int>(withOutputChecked(commandLine.exitStatus, streams));
    const Invocation& invocation = *commandLine.invocation;

    EntryNames names;
    std::optional<platform::Utf8Console> utf8Console;
    // create converts names the other way, and shows the tree's paths as they are.
    if (invocation.nameEncoding && invocation.command != CommandName::create) {
        auto converting = EntryNames::convertingFrom(*invocation.nameEncoding);
        if (!converting) {
            std::fprintf(streams.err, "kdat: unknown name encoding %s\n", invocation.nameEncoding->c_str());
            return static_cast<int>(ExitStatus::unusable);
        }
        names = std::move(*converting);
        utf8Console.emplace();
    }
    return static_cast<int>(withOutputChecked(runCommand(invocation, names, streams), streams));
}
