// kdat's commands. Each takes every archive of its invocation in turn, as if
// alone, and returns the highest exit status it met.
#pragma once

#include "names/entry_names.h"
#include "kdat/invocation.h"
#include "kdat/report.h"

ExitStatus listArchives(const Invocation& invocation, const EntryNames& names, CommandStreams streams);
ExitStatus describeArchives(const Invocation& invocation, CommandStreams streams);
ExitStatus testArchives(const Invocation& invocation, const EntryNames& names, CommandStreams streams);
ExitStatus extractArchives(const Invocation& invocation, const EntryNames& names, CommandStreams streams);
ExitStatus catEntry(const Invocation& invocation, const EntryNames& names, CommandStreams streams);
ExitStatus createArchive(const Invocation& invocation, CommandStreams streams);
