// kdat-extract's one archive, shared by the whole run, and the two ways a run
// lets go of it: closeArchive at the normal end, fatalStop on failure.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/loaded_archive.h"
#include "platform/text_buffer.h"
#include "reading/entry_payload.h"

// The one archive of a run, with the two paths kdat-extract keeps beside it
// in fixed buffers.
struct ArchiveState : LoadedArchive {
    TextBuffer archivePath = {};    // as the user gave it; shown in loading messages
    TextBuffer archiveFolder = {};  // the folder that holds the archive, absolute
};

// Lives for the whole process: it exists, unopened, before main runs, and its
// destruction at process end closes the archive whichever way the run ends.
extern ArchiveState archiveState;

// Closes the archive, then releases the header, then the directory table.
void closeArchive();

// Starts reading ahead the payloads of the entries at `planned` (ascending),
// on as many threads as the machine has cores, for the command under way.
void startReadingAhead(std::vector<std::int32_t> planned);

// Stops and joins the threads reading ahead, if any: at the end of every
// command, and before the archive closes, whichever way the run ends, so that
// no thread reads the archive while the process ends.
void stopReadingAhead();

// The payload of the entry at `index`: from the read-ahead when one runs,
// else read now.
PayloadOutcome takePayload(std::int32_t index, EntryPayload& payload);

// The common end of every failure, called after its message is printed:
// stops reading ahead, closes the archive, releases the header, the directory table and then the
// given buffers (output before input), and ends the process with status 0.
[[noreturn]] void fatalStop(PayloadBuffer outputBuffer = nullptr, PayloadBuffer inputBuffer = nullptr);

// Prints one failure line and ends the run through fatalStop.
[[noreturn, gnu::format(printf, 1, 2)]] void reportAndStop(const char* format, ...);
