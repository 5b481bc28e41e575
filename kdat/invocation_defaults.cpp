/*
 * Defaults for unset options: threads 0 takes read-ahead's core count, and progress, unless asked,
 * follows whether standard error is a terminal.
 */
#include "kdat/invocation_defaults.h"

#include "platform/standard_streams.h"
#include "reading/read_ahead.h"

unsigned threadsToUse(const Invocation& invocation) {
    return invocation.threads != 0 ? invocation.threads : coresForReadingAhead();
}

bool showsProgress(const Invocation& invocation, CommandStreams streams) {
    return invocation.progress.value_or(platform::isTerminal(streams.err));
}
