// kdat's command line: the commands, their options and operands, and the
// help, read with CLI11, whose own messages are reworded as kdat's lines.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kdat/invocation.h"
#include "kdat/report.h"
#include "platform/name_form.h"

struct CommandLine {
    std::optional<Invocation> invocation;  // when a command is to run
    ExitStatus exitStatus = ExitStatus::success;  // otherwise: after help, the version, or a usage error
};

// Reads the arguments (see program_arguments.h); help and the version go to
// `streams.out`, a usage error as one line to `reporter`.
CommandLine readCommandLine(std::vector<std::string> arguments, CommandStreams streams, Reporter& reporter);

// cat's ENTRY operands and the -i and -x globs of list, extract and cat are matched with
// names read in `form`, and come as host text like every argument: they are
// put in that form here (the ANSI code page, as Windows would have handed
// them to main, unless --name-encoding makes the names UTF-8).
void spellEntryArgumentsIn(Invocation& invocation, platform::NameForm form);
