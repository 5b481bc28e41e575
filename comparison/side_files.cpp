/*
 * Lists the files of each side for `kdat diff` and pairs them by name. An archive side is its
 * entries in directory order. A folder side is walked, sorted by components, then sorted by joined
 * name; links and other non-files become warnings, and paths that cannot be reached become
 * failures. pairByName keys names with entryNameKey and keeps only the last file under each key on
 * each side.
 */
#include "comparison/side_files.h"

#include <algorithm>
#include <unordered_map>

#include "creation/create_plan.h"
#include "creation/source_tree.h"
#include "names/name_glob.h"

namespace {

void takeItem(FolderFiles& folder, SourceItem& item) {
    switch (item.kind) {
    case SourceKind::file:
        // A folder's file gets index -1 and takes over the item's paths by move, which is why the
        // item is passed by non-const reference.
        folder.files.push_back({joinedWithBackslashes(item.components), -1, item.size, std::move(item.hostPath),
                                std::move(item.shownPath)});
        return;
    case SourceKind::emptyFolder: return;  // an archive holds no folders
    case SourceKind::temporary: return;    // kdat's own, a run's under way or a killed one's
    case SourceKind::link: folder.warnings.push_back(item.shownPath + ": a symbolic link, not compared"); return;
    case SourceKind::special: folder.warnings.push_back(item.shownPath + ": not a regular file, not compared"); return;
    case SourceKind::tooDeep: folder.warnings.push_back(item.shownPath + ": folder too deep, not compared"); return;
    case SourceKind::missing: folder.failures.push_back(item.shownPath + ": no such file or folder"); return;
    case SourceKind::outside: folder.failures.push_back(item.shownPath + ": lies outside the folder"); return;
    case SourceKind::unreadable: folder.failures.push_back(item.shownPath + ": cannot read: " + item.reason); return;
    }
}

// The position of the last file under each name.
std::unordered_map<std::string, std::size_t> lastByName(const std::vector<SideFile>& files) {
    std::unordered_map<std::string, std::size_t> last;
    // Later positions overwrite earlier ones, so each key maps to its last file.
    for (std::size_t i = 0; i < files.size(); ++i) last[entryNameKey(files[i].name)] = i;
    return last;
}

}  // namespace

std::vector<SideFile> archiveSideFiles(const LoadedArchive& archive, const EntryNames& names) {
    std::vector<SideFile> files;
    files.reserve(static_cast<std::size_t>(archive.entryCount));
    for (std::int32_t i = 0; i < archive.entryCount; ++i) {
        const DirectoryEntry& entry = archive.entries[i];
        // The name stored is the text names.read gives for the entry's raw name.
        files.push_back({names.read(entryName(entry)).text, i, entry.size, {}, {}});
    }
    return files;
}

FolderFiles readFolderFiles(const std::string& path, platform::NameForm form) {
    FolderFiles folder;
    const LeftOut nothingLeftOut{};
    std::vector<SourceItem> items = walkSource({path, std::nullopt}, WalkRules{form, nothingLeftOut, kDeepestSourcePath, {}});
    // The host lists folders in its own order; messages come in one that is the same every time.
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.components < b.components; });
    for (SourceItem& item : items) takeItem(folder, item);
    // Joined-name order can differ from component order: bytewise, "a-c" comes before "a\b",
    // though folder "a" comes before "a-c". The stable sort keeps component order among equal
    // names.
    std::stable_sort(folder.files.begin(), folder.files.end(),
                     [](const SideFile& a, const SideFile& b) { return a.name < b.name; });
    return folder;
}

std::vector<NamePair> pairByName(const std::vector<SideFile>& first, const std::vector<SideFile>& second) {
    const auto lastOfFirst = lastByName(first);
    const auto lastOfSecond = lastByName(second);
    std::vector<NamePair> pairs;
    for (std::size_t i = 0; i < first.size(); ++i) {
        const std::string key = entryNameKey(first[i].name);
        // An earlier file under the same key is skipped, so each key yields one pair, at the
        // position of its last file.
        if (lastOfFirst.at(key) != i) continue;
        const auto match = lastOfSecond.find(key);
        pairs.push_back({i, match != lastOfSecond.end() ? std::optional(match->second) : std::nullopt});
    }
    for (std::size_t i = 0; i < second.size(); ++i) {
        const std::string key = entryNameKey(second[i].name);
        // The second side's names that the first lacks come after, again at their last positions.
        if (lastOfSecond.at(key) == i && !lastOfFirst.contains(key)) pairs.push_back({std::nullopt, i});
    }
    return pairs;
}
