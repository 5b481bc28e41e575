// What `kdat update` makes of an archive and the files named for it: which
// entries stay as they are, which a file replaces where they stand, which
// go, and which files are added after the entries; or why the archive
// cannot be updated. Deciding writes nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "archive/loaded_archive.h"
#include "comparison/stat_cache.h"
#include "creation/create_plan.h"

enum class EntryFate { kept, replaced, deleted };

struct UpdateChoice {
    std::vector<EntryFate> fates;          // per entry of the archive, in directory order
    std::vector<std::size_t> replacement;  // per entry: the file of the plan that replaces it, when replaced
    std::vector<std::size_t> added;        // the files of the plan that no entry holds, in the plan's order
    std::vector<std::string> refusals;     // each a whole error line, without "kdat: "

    bool changesSomething() const;
};

struct UpdateScope {
    bool deleting = false;  // --delete: entries in scope that no file names go
    // The folders given, as prefixes of entries' names in the archive's
    // spelling ("textures\walls\"); an empty one holds every entry.
    std::vector<std::string> folderPrefixes;
};

// The choice, made on threads of its own while its caller acts on what is
// already decided: each file of `plan` is compared with the entry of
// `archive` under its name (names compared as Windows compares them). Equal
// bytes keep the entry, different bytes (or an entry that cannot be read)
// replace it. Entries are decided in about directory order, so the new
// archive can be written beside the comparing rather than after it.
class UpdateComparing {
public:
    // `archivePath` names the archive in refusals. Everything that can be
    // told without reading content is told here; the comparing starts only
    // when that brings no refusal. With `stats`, a file it trusts is taken
    // as equal to its entry unread, and each file found equal is noted there.
    UpdateComparing(LoadedArchive& archive, const std::string& archivePath, const CreatePlan& plan,
                    const UpdateScope& scope, unsigned threads, StatRun* stats = nullptr);
    // Waits for the comparing threads.
    ~UpdateComparing();
    UpdateComparing(const UpdateComparing&) = delete;
    UpdateComparing& operator=(const UpdateComparing&) = delete;

    // Refusals known before any content is read.
    const std::vector<std::string>& earlyRefusals() const { return choice_.refusals; }
    // The files no entry holds, in the plan's order: known from the start.
    const std::vector<std::size_t>& added() const { return choice_.added; }

    // True once the archive is sure to change; never waits.
    bool changeCertain() const;
    // True when no entry would stay or be replaced, and at least one would
    // go: known from the start, since an entry a file names never goes.
    bool deletesEveryEntry() const { return deletesEveryEntry_; }

    struct Fate {
        EntryFate fate = EntryFate::kept;
        std::size_t replacement = 0;  // the plan's file, when replaced
    };
    // Waits until the fate of the entry at `index` is decided.
    Fate awaitFate(std::size_t index);

    // Waits for every comparison and gives the whole choice, with a refusal
    // for each file that could not be read. A failure of a comparing thread
    // (memory ran out) is thrown again here.
    const UpdateChoice& finish();

private:
    struct Shared;
    void compareAll(unsigned threads);
    bool sameAsFile(std::size_t entry, std::string& fileFailure);

    LoadedArchive& archive_;
    const CreatePlan& plan_;
    UpdateChoice choice_;
    std::vector<std::size_t> fileOf_;  // per entry: the plan's file under its name, or none
    std::vector<std::size_t> pairs_;   // entries whose content must be compared
    StatRun* stats_;
    std::unique_ptr<Shared> shared_;
    bool finished_ = false;
    bool deletesEveryEntry_ = false;
};
