// kdat's command line: the commands, their options and operands, and the
// help, read with CLI11, whose own messages are reworded as kdat's lines.
#pragma once

#include <optional>

#include "kdat/invocation.h"
#include "kdat/report.h"

struct CommandLine {
    std::optional<Invocation> invocation;  // when a command is to run
    ExitStatus exitStatus = ExitStatus::success;  // otherwise: after help, the version, or a usage error
};

// Reads the arguments; help and the version go to `streams.out`, a usage
// error as one line to `reporter`.
CommandLine readCommandLine(int argc, const char* const* argv, CommandStreams streams, Reporter& reporter);
