// The archives of one kdat command, opened one after the other, with the
// reasons one could not be.
#pragma once

#include <functional>
#include <string>

#include "archive/loaded_archive.h"
#include "archive/open_archive.h"
#include "kdat/invocation.h"
#include "kdat/report.h"

// An archive open for a command. Its record is released when it goes, on
// every way out of the command's work: a return, a failure, an exception.
struct OpenedArchive {
    explicit OpenedArchive(const std::string& given) : path(given) {}
    ~OpenedArchive();
    OpenedArchive(const OpenedArchive&) = delete;
    OpenedArchive& operator=(const OpenedArchive&) = delete;

    const std::string& path;  // as the command line gave it
    LoadedArchive archive;
};

// How much of an archive a command needs to see it.
enum class ArchiveNeeds {
    wholeDirectory,
    header,  // a directory past the end of the file is described, not refused
};

// Opens the archive at `opened.path`; one that cannot be opened is
// reported (status 2), and false returned.
bool openForCommand(OpenedArchive& opened, Reporter& reporter, ArchiveNeeds needs = ArchiveNeeds::wholeDirectory);

// The same in two steps, for a command that looks into archives before
// their turn comes to be reported on: the opening, telling no one...
ArchiveOpening openUntold(OpenedArchive& opened);
// ...and, at its turn, whether it gives what the command needs; if not, the
// reason is reported (status 2).
bool acceptOpening(const OpenedArchive& opened, ArchiveOpening opening, Reporter& reporter,
                   ArchiveNeeds needs = ArchiveNeeds::wholeDirectory);

// Opens each archive of the invocation in turn and hands it to `use`. One
// that cannot be opened is reported (status 2) and the next one taken.
void forEachArchive(const Invocation& invocation, Reporter& reporter, const std::function<void(OpenedArchive&)>& use,
                    ArchiveNeeds needs = ArchiveNeeds::wholeDirectory);
