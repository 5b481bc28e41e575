// The C API's extraction: entries written beneath a folder as kdat extract
// writes them, through the same output tree (temporary files renamed into
// place, no link followed) and the same placing of each entry.
#include <string>
#include <vector>

#include "extraction/entry_placing.h"
#include "extraction/output_tree.h"
#include "libkdat/api_errors.h"
#include "libkdat/archive_handle.h"
#include "names/option_glob.h"
#include "reading/entry_reader.h"

namespace {

// Maps a failed placement to the C status. A lack of memory wins over any fault, and a name or
// place fault gives its own status. A payload fault, or none, falls through to the placement:
// writtenShort gives KDAT_ERROR_SHORT and failed gives KDAT_ERROR_CORRUPT.
kdat_status faultStatus(const PlacedEntry& placed) {
    if (placed.placement == Placement::lackedMemory) return KDAT_ERROR_NO_MEMORY;
    switch (placed.fault) {
    case PlacementFault::name: return KDAT_ERROR_NAME;
    case PlacementFault::place: return KDAT_ERROR_OUTPUT;
    case PlacementFault::payload:
    case PlacementFault::none: break;
    }
    return placed.placement == Placement::writtenShort ? KDAT_ERROR_SHORT : KDAT_ERROR_CORRUPT;
}

// The globs of -i and -x, read once; an entry is taken when it matches an
// -i glob, or none was given, and no -x glob.
struct EntryChoice {
    std::vector<OptionGlob> includes, excludes;

    // Null patterns are skipped, so a count of zero gives no globs. With no -i globs, every name
    // that no -x glob matches is taken.
    static std::vector<OptionGlob> globsOf(const char* const* patterns, std::size_t count) {
        std::vector<OptionGlob> globs;
        for (std::size_t i = 0; i < count; ++i)
            if (patterns[i] != nullptr) globs.emplace_back(patterns[i]);
        return globs;
    }
    explicit EntryChoice(const kdat_extract_options& options)
        : includes(globsOf(options.include, options.include_count)),
          excludes(globsOf(options.exclude, options.exclude_count)) {}

    // The -x test is applied last, so a name that matches both an -i glob and an -x glob is left
    // out.
    bool takes(std::string_view name) const {
        return (includes.empty() || anyOptionGlobMatches(includes, name)) && !anyOptionGlobMatches(excludes, name);
    }
};

// One run of extraction beneath one destination.
struct Extraction {
    const kdat_archive& archive;
    OutputTree tree;
    kdat_extract_result tally{};
    // Each placed entry overwrites this with its lasting refusal, and kdat_extract stops trying
    // entries once it is no longer none.
    platform::LastingRefusal stoppedBy = platform::LastingRefusal::none;
};

// Places the entry and counts its outcome; the failure, if any, in `failure`.
void extractEntry(Extraction& run, const EntryReader& reader, std::int32_t index, bool keepExisting,
                  kdat_error& failure) {
    const kdat_archive& archive = run.archive;
    const DirectoryEntry& entry = archive.loaded.entries[index];
    // Starts as a name failure with the conversion reason. That is the outcome that stands when
    // the name did not convert and placeEntry is never called, so faultStatus then gives
    // KDAT_ERROR_NAME.
    PlacedEntry placed{Placement::failed, archive.names.conversionFailure(), {}, PlacementFault::name};
    // The name as the tree takes it (names.form()): converted text, or the
    // record's bytes, read from what the opening kept, since a converter
    // may not be shared between threads.
    const std::string_view name = archive.names.converts() ? archive.text(index) : entryName(entry);
    // Only a converted name is handed to the output tree.
    if (archive.nameTexts[static_cast<std::size_t>(index)].converted)
        placed = placeEntry(run.tree, reader, {name, index, entry}, keepExisting);
    run.stoppedBy = placed.lasting;
    switch (placed.placement) {
    // Written and kept entries clear `failure`, so the caller can tell success from its code
    // alone; every other placement is counted as failed.
    case Placement::written: ++run.tally.written; succeed(&failure); return;
    case Placement::kept: ++run.tally.skipped; succeed(&failure); return;
    case Placement::writtenShort:
    case Placement::failed:
    case Placement::lackedMemory: ++run.tally.failed; break;
    }
    // The line begins with the archive path, the 1-based entry number and the shown name, then
    // gives the placement's reason.
    failWith(&failure, faultStatus(placed), archive.entryLine(index, placed.reason));
}

// Makes or opens the destination in the names' form. Any outcome other than done becomes
// KDAT_ERROR_OUTPUT, with the tree's reason appended.
int openDestination(Extraction& run, const char* destination, kdat_error* error) {
    const TreeResult opened = run.tree.open(destination, run.archive.names.form());
    if (opened.outcome == TreeOutcome::done) return succeed(error);
    return failWith(error, KDAT_ERROR_OUTPUT,
                    run.archive.path + ": cannot make the destination folder " + destination + ": " + opened.reason);
}

// Any lasting refusal other than readOnly is worded as running out of space. Example: with 10
// entries chosen and the refusal met on the 4th, done is 4 when the loop ends, so the line says 6
// entries not tried.
std::string stopLine(const Extraction& run, std::uint64_t entriesLeft) {
    return run.archive.path + ": stopped after " +
           (run.stoppedBy == platform::LastingRefusal::readOnly ? "finding the destination read-only"
                                                                 : "the destination ran out of space") +
           "; " + std::to_string(entriesLeft) + (entriesLeft == 1 ? " entry" : " entries") + " not tried";
}

}  // namespace

extern "C" {

KDAT_API int kdat_extract(const kdat_archive* archive, const char* destination, const kdat_extract_options* options,
                          kdat_failure_callback failed, void* context, kdat_extract_result* result,
                          kdat_error* error) {
    return guarded(error, [&] {
        // A negative thread count is refused; zero lets coresForReadingAhead choose the count.
        if (archive == nullptr || destination == nullptr || (options != nullptr && options->threads < 0))
            return failWith(error, KDAT_ERROR_ARGUMENT, "kdat_extract: no archive, no destination, or fewer than no threads");
        // Null options stand for a value-initialized kdat_extract_options.
        const kdat_extract_options chosenOptions = options != nullptr ? *options : kdat_extract_options{};
        Extraction run{*archive, {}, {}, {}};
        // The result is zeroed before the destination is opened, so a caller sees a zero tally
        // when opening fails.
        if (result != nullptr) *result = {};
        if (const int status = openDestination(run, destination, error); status != KDAT_OK) return status;
        const EntryChoice choice(chosenOptions);
        // Entries are chosen by their text, in directory order, before any reading starts, so the
        // read-ahead is given the whole list at once.
        std::vector<std::int32_t> chosen;
        for (std::int32_t i = 0; i < archive->loaded.entryCount; ++i)
            if (choice.takes(archive->text(i))) chosen.push_back(i);
        const LoadedArchive& loaded = archive->loaded;
        const unsigned threads = chosenOptions.threads > 0 ? static_cast<unsigned>(chosenOptions.threads)
                                                           : coresForReadingAhead();
        ReadAhead ahead(loaded.archiveStream, loaded.entries.get(), entriesReadWhole(loaded.entries.get(), chosen),
                        ReadAheadLimits{threads});
        const EntryReader reader(loaded.archiveStream, ahead);
        kdat_error failure{};
        kdat_error firstFailure{};
        std::size_t done = 0;
        // Every chosen entry is tried even after failures. Only a lasting refusal from the
        // destination ends the loop early, and the entry that met it is already counted in `done`.
        for (; done < chosen.size() && run.stoppedBy == platform::LastingRefusal::none; ++done) {
            extractEntry(run, reader, chosen[done], chosenOptions.keep_existing != 0, failure);
            if (failure.code == KDAT_OK) continue;
            // Only the first failure is returned by the call. Every failure reaches the callback,
            // which gets the entry's 1-based number.
            if (firstFailure.code == KDAT_OK) firstFailure = failure;
            if (failed != nullptr) failed(context, chosen[done] + 1, &failure);
        }
        // The read-ahead is stopped before the tally is copied out and before any of the returns
        // below.
        ahead.stop();
        if (result != nullptr) *result = run.tally;
        // A stop forced by the destination outranks any single entry's failure.
        if (run.stoppedBy != platform::LastingRefusal::none)
            return failWith(error, KDAT_ERROR_OUTPUT, stopLine(run, chosen.size() - done));
        if (firstFailure.code != KDAT_OK)
            return failWith(error, static_cast<kdat_status>(firstFailure.code), firstFailure.text);
        return succeed(error);
    });
}

KDAT_API int kdat_extract_entry(const kdat_archive* archive, int32_t index, const char* destination,
                                int keep_existing, kdat_error* error) {
    return guarded(error, [&] {
        if (archive == nullptr || destination == nullptr || !archive->holds(index))
            return failWith(error, KDAT_ERROR_ARGUMENT, "kdat_extract_entry: no archive, no destination or no such entry");
        // Reads one entry with no read-ahead. A lasting refusal is reported through that entry's
        // own failure, since nothing is left to try.
        Extraction run{*archive, {}, {}, {}};
        if (const int status = openDestination(run, destination, error); status != KDAT_OK) return status;
        const EntryReader reader(archive->loaded.archiveStream);
        kdat_error failure{};
        extractEntry(run, reader, index, keep_existing != 0, failure);
        if (failure.code == KDAT_OK) return succeed(error);
        return failWith(error, static_cast<kdat_status>(failure.code), failure.text);
    });
}

}  // extern "C"
