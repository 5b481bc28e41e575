/*
 * Opens the archives a command names and reports any that cannot be used. Opening is split into
 * openUntold, which only opens, and acceptOpening, which weighs the outcome against what the
 * command needs. forEachArchive runs the command on each archive that passes, in the order given.
 */
#include "kdat/opened_archive.h"

#include "kdat/line_text.h"

namespace {

bool isEnough(ArchiveOpening opening, ArchiveNeeds needs) {
    // An incomplete archive is enough only for a command that needs just the header.
    return opening == ArchiveOpening::opened ||
           (opening == ArchiveOpening::incomplete && needs == ArchiveNeeds::header);
}

}  // namespace

// The one place a command lets go of an archive: a failed opening leaves
// part of the record taken too.
OpenedArchive::~OpenedArchive() {
    releaseArchive(archive);
}

bool openForCommand(OpenedArchive& opened, Reporter& reporter, ArchiveNeeds needs) {
    return acceptOpening(opened, openUntold(opened), reporter, needs);
}

ArchiveOpening openUntold(OpenedArchive& opened) {
    return openArchive(opened.archive, opened.path.c_str());
}

bool acceptOpening(const OpenedArchive& opened, ArchiveOpening opening, Reporter& reporter, ArchiveNeeds needs) {
    if (isEnough(opening, needs)) return true;
    reporter.archiveError(opened.path, pathInLine(archiveOpeningFailure(opening, opened.path)));
    return false;
}

void forEachArchive(const Invocation& invocation, Reporter& reporter, const std::function<void(OpenedArchive&)>& use,
                    ArchiveNeeds needs) {
    for (const std::string& path : invocation.archives) {
        // The destructor releases each archive at the end of its pass, whether it opened or not.
        OpenedArchive opened(path);
        if (openForCommand(opened, reporter, needs)) use(opened);
    }
}
