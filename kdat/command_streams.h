// Where a command writes: its listing or data, and its error lines. Apart
// from the reports, so that the progress line, which the reports clear,
// needs nothing of them.
#pragma once

#include <cstdio>

struct CommandStreams {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
};
