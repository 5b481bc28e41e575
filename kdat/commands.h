// kdat's commands. Each takes every archive of its invocation in turn, as if
// alone, tells `reporter` what went wrong, and returns the highest exit
// status the reporter has met.
#pragma once

#include "names/entry_names.h"
#include "kdat/invocation.h"
#include "kdat/report.h"

ExitStatus listArchives(const Invocation& invocation, const EntryNames& names, CommandStreams streams,
                        Reporter& reporter);
// --stack: the operands (and --layers FILE's) as one stack of layers, named
// so in the lines that tell of the whole stack.
inline constexpr const char* kStackInLines = "stack";
ExitStatus listStack(const Invocation& invocation, const EntryNames& names, CommandStreams streams,
                     Reporter& reporter);
ExitStatus describeArchives(const Invocation& invocation, CommandStreams streams, Reporter& reporter);
ExitStatus testArchives(const Invocation& invocation, const EntryNames& names, CommandStreams streams,
                        Reporter& reporter);
ExitStatus extractArchives(const Invocation& invocation, const EntryNames& names, CommandStreams streams,
                           Reporter& reporter);
ExitStatus extractStack(const Invocation& invocation, const EntryNames& names, CommandStreams streams,
                        Reporter& reporter);
ExitStatus catEntries(const Invocation& invocation, const EntryNames& names, CommandStreams streams,
                      Reporter& reporter);
ExitStatus diffSides(const Invocation& invocation, const EntryNames& names, CommandStreams streams,
                     Reporter& reporter);
ExitStatus createArchive(const Invocation& invocation, CommandStreams streams, Reporter& reporter);
ExitStatus updateArchive(const Invocation& invocation, const EntryNames& names, CommandStreams streams,
                         Reporter& reporter);
ExitStatus mountArchive(const Invocation& invocation, const EntryNames& names, CommandStreams streams,
                        Reporter& reporter);
ExitStatus tellConflicts(const Invocation& invocation, const EntryNames& names, CommandStreams streams,
                         Reporter& reporter);
