// How create and update write an archive over the one at a path: into the
// file a symbolic link leads to, one run at a time, after removing what
// killed runs left beside it, and never over a file that another program
// changed while the run wrote its own.
#pragma once

#include <string>

#include "kdat/invocation.h"
#include "kdat/report.h"
#include "platform/archive_lock.h"

class ArchiveWriting {
public:
    // `given` is the ARCHIVE of the command line, named so in every line.
    ArchiveWriting(const std::string& given, const Invocation& invocation, Reporter& reporter);

    // Where the new archive goes: `given`, or the file its links lead to.
    const std::string& target() const { return target_; }

    // Takes the archive for this run, waiting with --wait, and removes the
    // temporary files of killed runs beside it. False, told, when another
    // run is writing it.
    bool begin();

    // Right before the rename over the archive: false, told, when another
    // program replaced or changed it since begin().
    bool readyToReplace();

    // Once the new archive stands in place of the old: tells the other
    // names (hard links) that still show the old one.
    void replaced();

private:
    const std::string& given_;
    const Invocation& invocation_;
    Reporter& reporter_;
    std::string target_;
    platform::ArchiveLock lock_;
};
