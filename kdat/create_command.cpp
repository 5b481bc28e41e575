// kdat create: packs files and folders into a new archive. The archive is
// written beside its final path under a temporary name and renamed into
// place only when whole, so a refused, failed or interrupted run leaves
// nothing behind, and an archive that was there before stays as it was.
#include <cinttypes>
#include <optional>

#include "archive/archive_writer.h"
#include "creation/create_plan.h"
#include "creation/new_archive_file.h"
#include "creation/pack_ahead.h"
#include "creation/packing_io.h"
#include "creation/source_tree.h"
#include "kdat/archive_writing.h"
#include "kdat/commands.h"
#include "kdat/line_text.h"
#include "kdat/invocation_defaults.h"
#include "kdat/name_warnings.h"
#include "kdat/pack_failure.h"
#include "kdat/packing_rules.h"
#include "kdat/progress_line.h"
#include "kdat/progress_payload.h"

namespace {

// References shared by the packing helpers below. It holds only references, so it must not outlive
// createArchive's locals.
struct Creation {
    const Invocation& invocation;
    const std::string& archive;
    NewArchiveFile& file;
    Reporter& reporter;
    ProgressLine& progress;
    unsigned threads;  // packing ahead
};

constexpr char kExists[] = ": already exists; -f replaces it";

// Why a file (`shownPath`) or the archive could not be written, as one
// error line; `readFailure` is the host's words when the file could not be read.
std::string failureLine(const Creation& creation, PackOutcome outcome, const std::string& shownPath,
                        const std::string& readFailure) {
    // A write failure is the archive's, so its words come from the new archive file. Any other
    // outcome uses the source's words passed in.
    const std::string hostWords = outcome == PackOutcome::writeFailed ? creation.file.failure() : readFailure;
    // Paths and the system's words alike are host text.
    return pathInLine(packFailureLine(outcome, creation.archive, shownPath, hostWords, creation.invocation.level));
}

// Packs the file here, read and deflated a piece at a time.
PackOutcome streamFile(const Creation& creation, const PlannedFile& planned, ArchiveWriter& writer,
                       std::uint64_t entriesDone, std::uint64_t bytesDone) {
    // Opens the source here and hands the writer a ProgressPayload, so the progress line moves
    // while the writer reads, starting from the counts already done. source.failure() matters only
    // for a read failure, since failureLine takes the archive's words for a write failure.
    SourceFile source;
    std::string reason;
    if (!source.open(planned.hostPath, reason)) {
        creation.reporter.error(failureLine(creation, PackOutcome::readFailed, planned.shownPath, reason),
                                ExitStatus::unusable);
        return PackOutcome::readFailed;
    }
    TreeFileSource file(source);
    ProgressPayload payload(file, creation.progress, entriesDone, bytesDone, planned.size);
    const PackOutcome outcome = writer.add(planned.name, payload, planned.size, planned.store);
    if (outcome != PackOutcome::done)
        creation.reporter.error(failureLine(creation, outcome, planned.shownPath, source.failure()), ExitStatus::unusable);
    return outcome;
}

// Writes a file a worker packed ahead, or tells why it could not be packed,
// in the words streamFile would have used.
PackOutcome writePacked(const Creation& creation, const PlannedFile& planned, const PackedFile& packed,
                        ArchiveWriter& writer) {
    // A worker's successful packing is written with addPacked. A worker's failure is passed on
    // unchanged and reported the same way.
    const PackOutcome outcome =
        packed.outcome == PackOutcome::done ? writer.addPacked(planned.name, packed.payload) : packed.outcome;
    if (outcome != PackOutcome::done)
        creation.reporter.error(failureLine(creation, outcome, planned.shownPath, packed.failure), ExitStatus::unusable);
    return outcome;
}

// Files are written in plan order. Each is taken from the pack-ahead workers when they have it for
// that position, and is otherwise read and deflated here. The first failure stops the run before
// finish, so the archive is never completed. finish's own failure has no single file to blame, so
// the path and the read words are left empty.
bool packFiles(const Creation& creation, const CreatePlan& plan, ArchiveWriter& writer) {
    creation.progress.start(plan.files.size(), plan.totalBytes);
    PackAhead ahead(plan.files, creation.invocation.level, PackAheadLimits{creation.threads});
    std::uint64_t entriesDone = 0;
    std::uint64_t bytesDone = 0;
    for (std::size_t position = 0; position < plan.files.size(); ++position) {
        const PlannedFile& planned = plan.files[position];
        PackedFile packed;
        const PackOutcome outcome = ahead.take(position, packed)
                                        ? writePacked(creation, planned, packed, writer)
                                        : streamFile(creation, planned, writer, entriesDone, bytesDone);
        if (outcome != PackOutcome::done) return false;
        // Both counts grow before update reads them: after files of 10 and 20 bytes, the call is
        // update(2, 30).
        creation.progress.update(++entriesDone, bytesDone += planned.size);
    }
    const PackOutcome finished = writer.finish();
    if (finished == PackOutcome::done) return true;
    creation.reporter.error(failureLine(creation, finished, {}, {}), ExitStatus::unusable);
    return false;
}

// The views point into the plan's strings and are valid only while `plan` lives.
std::vector<std::string_view> treeNamesOf(const CreatePlan& plan) {
    std::vector<std::string_view> names;
    for (const PlannedFile& file : plan.files) names.push_back(file.treeName);
    return names;
}

// With --force, ArchiveWriting must first be ready to replace the old archive, and is told once
// the commit has replaced it. Without --force, commit reports exists when something is at the
// name, and this gives the same line as the early check.
bool commitArchive(const Creation& creation, ArchiveWriting& writing, std::uint64_t length) {
    const std::string& archive = creation.archive;
    const bool replacing = creation.invocation.force;
    if (replacing && !writing.readyToReplace()) return false;
    switch (creation.file.commit(length, replacing)) {
    case CommitOutcome::done:
        if (replacing) writing.replaced();
        return true;
    case CommitOutcome::exists: creation.reporter.error(pathInLine(archive) + kExists, ExitStatus::unusable); break;
    case CommitOutcome::failed:
        creation.reporter.error(pathInLine(archive + ": cannot write: " + creation.file.failure()), ExitStatus::unusable);
        break;
    }
    return false;
}

}  // namespace

// Order matters here. Name rules are settled and an existing archive is refused before any file is
// created. The temporary file is made at writing's target, and the plan is then built with that
// file's folder and its final and temporary leaves passed as left out. Finally the files are
// packed and committed.
ExitStatus createArchive(const Invocation& invocation, CommandStreams streams, Reporter& reporter) {
    const std::string& archive = invocation.archives.front();
    platform::NameConverterHandle encoder;
    const std::optional<NameRules> rules = nameRules(invocation, reporter, encoder);
    if (!rules) return reporter.status();
    // Refused before any file is made, so nothing beside the archive is touched.
    if (!invocation.force && somethingAt(archive)) {
        reporter.error(pathInLine(archive) + kExists, ExitStatus::unusable);
        return reporter.status();
    }
    ArchiveWriting writing(archive, invocation, reporter);
    if (!writing.begin()) return reporter.status();
    NewArchiveFile file;
    std::string reason;
    if (!file.create(writing.target(), reason)) {
        reporter.error(pathInLine(archive + ": cannot create: " + reason), ExitStatus::unusable);
        return reporter.status();
    }
    file.writeBackAsWritten();
    const LeftOut leftOut{file.folder(), {file.finalLeaf(), file.temporaryLeaf()}};
    const CreatePlan plan = planArchive(invocation.paths, invocation.sourceFolder, *rules, leftOut);
    if (!tellPlan(plan, invocation, reporter)) return reporter.status();
    warnOfWindowsNames(treeNamesOf(plan), rules->form, reporter);

    ProgressLine progress(streams, showsProgress(invocation, streams));
    reporter.showProgressOn(&progress);
    NewArchiveSink sink(file);
    ArchiveWriter writer(sink, {invocation.level, kArchiveLimit});
    const Creation creation{invocation, archive, file, reporter, progress, threadsToUse(invocation)};
    // Because of short-circuiting, commit runs only after every file and the finish succeeded, so
    // a failed pack never takes the final name.
    if (!packFiles(creation, plan, writer) || !commitArchive(creation, writing, writer.length())) return reporter.status();
    // Cleared first, so that the summary line is not written over the progress line.
    progress.clear();
    if (!invocation.quiet)
        printText(streams.out, "%s: %s, %" PRIu64 " bytes packed into %" PRIu64 "\n", shownPath(archive).c_str(),
                     counted(plan.files.size(), "entry", "entries").c_str(), plan.totalBytes, writer.length());
    return reporter.status();
}
