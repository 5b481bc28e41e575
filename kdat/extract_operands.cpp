#include "kdat/extract_operands.h"

#include <algorithm>
#include <optional>

#include "names/entry_lookup.h"
#include "kdat/line_text.h"
#include "platform/archive_location.h"
#include "platform/standard_streams.h"

namespace {

// An archive opened early keeps its file open until its turn: past this
// many, the others are let go and read again then, so that a long list of
// archives before a missing one cannot use up the process's open files.
constexpr std::size_t kHeldArchives = 16;

// Operands that name nothing, by position.
std::vector<bool> namingNothing(const std::vector<std::string>& paths) {
    std::vector<bool> missing(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) missing[i] = !platform::somethingAt(paths[i].c_str());
    return missing;
}

}  // namespace

bool ExtractOperands::reportEntriesGivenAsArchives(const EntryNames& names, Reporter& reporter) {
    const std::vector<bool> missing = namingNothing(paths_);
    std::size_t lastMissing = 0;
    for (std::size_t i = 0; i < paths_.size(); ++i)
        if (missing[i]) lastMissing = i;
    if (lastMissing == 0) return false;  // none, or only the first, with no archive before it

    // By operand: the nearest archive before it that holds an entry of its name.
    std::vector<std::optional<std::size_t>> holder(paths_.size());
    held_.resize(std::min(lastMissing, kHeldArchives));
    for (std::size_t i = 0; i < lastMissing; ++i) {
        auto opened = std::make_unique<OpenedArchive>(paths_[i]);
        const ArchiveOpening opening = openUntold(*opened);
        for (std::size_t later = i + 1; later < paths_.size(); ++later) {
            // An operand comes as host text, as cat's ENTRY does.
            const std::string name = platform::pathAsText(paths_[later], names.form());
            if (missing[later] && entryNamed(opened->archive, name, names) >= 0) holder[later] = i;
        }
        if (i < held_.size()) held_[i] = {std::move(opened), opening};
    }
    bool found = false;
    for (std::size_t i = 0; i < paths_.size(); ++i) {
        if (!holder[i]) continue;
        reporter.archiveError(paths_[i], "no such archive; to choose entries of " + pathInLine(paths_[*holder[i]]) +
                                             ", use -i PATTERN");
        found = true;
    }
    return found;
}

void ExtractOperands::forEachArchive(Reporter& reporter,
                                     const std::function<bool(OpenedArchive&, std::size_t)>& use) {
    for (std::size_t i = 0; i < paths_.size(); ++i) {
        const std::size_t after = paths_.size() - i - 1;
        if (i < held_.size() && held_[i].opened) {
            const std::unique_ptr<OpenedArchive> opened = std::move(held_[i].opened);  // let go after its turn
            if (acceptOpening(*opened, held_[i].opening, reporter) && !use(*opened, after)) return;
            continue;
        }
        OpenedArchive opened(paths_[i]);
        if (openForCommand(opened, reporter) && !use(opened, after)) return;
    }
}
