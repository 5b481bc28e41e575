/*
 * Carries one write over an archive through steps the caller takes in order: begin takes the lock
 * on the link's target and removes leftovers, readyToReplace checks the lock just before the
 * rename, and replaced warns about hard links that keep the old file. Every line names the path as
 * the user gave it.
 */
#include "kdat/archive_writing.h"

#include "kdat/leftover_line.h"
#include "kdat/line_text.h"
#include "platform/leftover_files.h"
#include "platform/link_target.h"

ArchiveWriting::ArchiveWriting(const std::string& given, const Invocation& invocation, Reporter& reporter)
    : given_(given), invocation_(invocation), reporter_(reporter), target_(platform::linkTarget(given)) {}

bool ArchiveWriting::begin() {
    // A busy lock ends the write with ExitStatus::unusable, before any leftover is touched.
    if (lock_.take(target_, invocation_.wait) == platform::LockOutcome::busy) {
        reporter_.error(pathInLine(given_) + ": another kdat is writing it; nothing written", ExitStatus::unusable);
        return false;
    }
    tellRemovedLeftovers(given_, platform::removeLeftoversBeside(target_), invocation_, reporter_);
    return true;
}

bool ArchiveWriting::readyToReplace() {
    if (!lock_.unchanged()) {
        reporter_.error(pathInLine(given_) + ": changed by another program while this run wrote it; nothing written",
                        ExitStatus::unusable);
        return false;
    }
    return true;
}

void ArchiveWriting::replaced() {
    // One other name and several get different wording: 3 gives "its 3 other names (hard links)
    // keep the old archive".
    const std::uint64_t others = lock_.otherNames();
    if (others == 0) return;
    reporter_.warning(pathInLine(given_) + ": " +
                      (others == 1 ? std::string("its other name (a hard link) keeps the old archive")
                                   : "its " + std::to_string(others) + " other names (hard links) keep the old archive"));
}
