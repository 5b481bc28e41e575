// kdat-extract's one archive, shared by the whole run, and the two ways a run
// lets go of it: closeArchive at the normal end, fatalStop on failure.
#pragma once

#include "archive/archive_state.h"
#include "extraction/entry_payload.h"

// Lives for the whole process: it exists, unopened, before main runs, and its
// destruction at process end closes the archive whichever way the run ends.
extern ArchiveState archiveState;

// Closes the archive, then releases the header, then the directory table.
void closeArchive();

// The common end of every failure, called after its message is printed:
// closes the archive, releases the header, the directory table and then the
// given buffers (output before input), and ends the process with status 0.
[[noreturn]] void fatalStop(PayloadBuffer outputBuffer = nullptr, PayloadBuffer inputBuffer = nullptr);

// Prints one failure line and ends the run through fatalStop.
[[noreturn, gnu::format(printf, 1, 2)]] void reportAndStop(const char* format, ...);
