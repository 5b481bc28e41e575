// What a command does when its invocation does not say: the same choice
// for every command that reads or packs on threads, or shows its progress.
#pragma once

#include "kdat/command_streams.h"
#include "kdat/invocation.h"

// -j's threads, or one for every core.
unsigned threadsToUse(const Invocation& invocation);

// --progress or --no-progress; without either, a progress line only when
// standard error is a terminal, where someone watches it.
bool showsProgress(const Invocation& invocation, CommandStreams streams);
