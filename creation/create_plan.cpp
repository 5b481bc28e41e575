/*
 * Turns the walked source items into a plan of files to pack, converting each path to the
 * archive's backslash-joined name in its code page, and collects every refusal and warning instead
 * of stopping at the first. Planning carries the rules, the plan being filled and the store globs
 * through planItem, archiveName and archiveComponent. planArchive walks each path, sorts its items
 * so messages come in a stable order, and plans them. It then sorts the accepted files bytewise by
 * archive name and, last, refuses names that collide once their case is folded.
 */
#include "creation/create_plan.h"

#include <algorithm>
#include <optional>

#include "archive/archive_writer.h"
#include "names/terminal_text.h"
#include "names/name_safety.h"
#include "names/option_glob.h"
#include "platform/case_folding.h"

namespace {

// Every path or name put into a refusal or warning goes through terminalSafe first.
std::string shown(const std::string& path) { return terminalSafe(path); }

struct Planning {
    const NameRules& rules;
    CreatePlan& plan;
    std::vector<OptionGlob> storeGlobs;

    // Refusals only accumulate and nothing here stops planning, so one run reports every problem.
    void refuse(const std::string& path, const std::string& reason) {
        plan.refusals.push_back(shown(path) + ": " + reason);
    }
};

// One folder or file name as the archive will hold it, or nothing with the
// refusal told.
std::optional<std::string> archiveComponent(Planning& planning, const SourceItem& item,
                                            const std::string& component) {
    const NameRules& rules = planning.rules;
    // Checked on the tree's own spelling, before conversion, because a backslash inside a
    // component would split it into two archive folders.
    if (component.find('\\') != std::string::npos) {
        planning.refuse(item.shownPath, "a name holds a backslash, which the archive reads as a folder separator");
        return std::nullopt;
    }
    // Without an encoder, the component goes into the archive as the tree spells it, unconverted.
    if (!rules.encoder) return component;
    std::string converted;
    if (!platform::convertFromUtf8(*rules.encoder, component, converted)) {
        planning.refuse(item.shownPath, "name does not convert to " + rules.encoding);
        return std::nullopt;
    }
    // A double-byte code page may spell a character with a second byte of 0x5C.
    if (converted.find('\\') != std::string::npos) {
        planning.refuse(item.shownPath, "name holds the byte of a backslash once converted to " + rules.encoding);
        return std::nullopt;
    }
    return converted;
}

// The name a file will have in the archive, or nothing with the refusal told.
std::optional<std::string> archiveName(Planning& planning, const SourceItem& item) {
    std::string name;
    for (const std::string& component : item.components) {
        const std::optional<std::string> converted = archiveComponent(planning, item, component);
        // The first component that fails ends the item, and its refusal has already been recorded,
        // so each item gets at most one refusal.
        if (!converted) return std::nullopt;
        if (!name.empty()) name += '\\';
        name += *converted;
    }
    // Reached only once every component has converted, so an item refused for a component is not
    // refused here as well.
    if (!item.spelled) {
        planning.refuse(item.shownPath, "name has no spelling in the ANSI code page");
        return std::nullopt;
    }
    // The limit applies to the converted bytes, separators included: a name of exactly
    // kLongestEntryName bytes passes, and one a byte longer is refused with both numbers shown.
    if (name.size() > kLongestEntryName) {
        planning.refuse(item.shownPath,
                        "name takes " + std::to_string(name.size()) + " bytes; an entry's name holds at most " +
                            std::to_string(kLongestEntryName));
        return std::nullopt;
    }
    // The message gives nameRefusal's reason, followed by the name as the archive would spell it.
    if (const auto refusal = nameRefusal(name)) {
        planning.refuse(item.shownPath, *refusal + " " + shown(name));
        return std::nullopt;
    }
    return name;
}

void planItem(Planning& planning, const SourceItem& item) {
    // Only a regular file gets past this switch. Every other kind ends in a refusal, except empty
    // folders and temporary files, which only add a warning and do not stop the archive.
    switch (item.kind) {
    case SourceKind::missing: return planning.refuse(item.shownPath, "no such file or folder");
    case SourceKind::unreadable: return planning.refuse(item.shownPath, "cannot read: " + item.reason);
    case SourceKind::link: return planning.refuse(item.shownPath, "a symbolic link; only files and folders can be packed");
    case SourceKind::special: return planning.refuse(item.shownPath, "not a regular file or folder");
    case SourceKind::outside: return planning.refuse(item.shownPath, "lies outside the folder of -C");
    case SourceKind::tooDeep: return planning.refuse(item.shownPath, "folder too deep for its files' names to fit an entry");
    case SourceKind::emptyFolder:
        planning.plan.warnings.push_back(shown(item.shownPath) + ": empty folder, not stored: archives hold files only");
        return;
    case SourceKind::temporary:
        planning.plan.warnings.push_back(shown(item.shownPath) + ": a temporary file of kdat's, not packed");
        return;
    case SourceKind::file: break;
    }
    const std::optional<std::string> name = archiveName(planning, item);
    if (!name) return;
    // The size is checked after the name, so a file with both problems is refused for its name
    // alone.
    if (item.size > kLargestFile) return planning.refuse(item.shownPath, "4 GiB or larger; an entry holds less than 4 GiB");
    const std::string treeName = joinedWithBackslashes(item.components);
    // Store globs are matched against the tree's spelling, not the converted archive name.
    const bool store = anyOptionGlobMatches(planning.storeGlobs, treeName);
    planning.plan.files.push_back({*name, treeName, item.hostPath, item.shownPath, item.size, store});
    // Only accepted files add to the total.
    planning.plan.totalBytes += item.size;
}

// Two files that would be written to one path, or a file where another
// file's folder goes: either would lose a file on the way back out. Names
// are compared as Windows compares them, whatever their case.
void refuseCollisions(CreatePlan& plan, platform::NameForm form) {
    // Each file adds its whole folded name to files and each prefix before a backslash to folders,
    // both paired with its index: a\b\c adds a and a\b as folders.
    std::vector<std::pair<std::string, std::size_t>> files;
    std::vector<std::pair<std::string, std::size_t>> folders;
    for (std::size_t i = 0; i < plan.files.size(); ++i) {
        const std::string name = platform::foldedName(plan.files[i].treeName, form);
        for (std::size_t at = name.find('\\'); at != std::string::npos; at = name.find('\\', at + 1))
            folders.emplace_back(name.substr(0, at), i);
        files.emplace_back(name, i);
    }
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    const auto refuse = [&plan](std::size_t first, std::size_t second, const std::string& what) {
        const PlannedFile& one = plan.files[first];
        const PlannedFile& other = plan.files[second];
        plan.refusals.push_back(shown(one.shownPath) + " and " + shown(other.shownPath) + ": " + what);
    };
    // Sorting makes equal names neighbours. Three files with one folded name give two refusals:
    // the first with the second, and the second with the third.
    for (std::size_t i = 1; i < files.size(); ++i)
        if (files[i].first == files[i - 1].first)
            refuse(files[i - 1].second, files[i].second,
                   "both would be the entry " + shown(plan.files[files[i].second].name) + " (case aside)");
    for (const auto& [name, index] : files) {
        // lower_bound with index 0 finds the first folder of exactly this name, so a file A beside
        // a file a\b gives one refusal naming both.
        const auto folder = std::lower_bound(folders.begin(), folders.end(), std::make_pair(name, std::size_t{0}));
        if (folder != folders.end() && folder->first == name)
            refuse(index, folder->second, shown(plan.files[index].name) + " would be both a file and a folder");
    }
}

}  // namespace

// An empty list gives an empty name, and no separator goes before the first component.
std::string joinedWithBackslashes(const std::vector<std::string>& components) {
    std::string name;
    for (const std::string& component : components) {
        if (!name.empty()) name += '\\';
        name += component;
    }
    return name;
}

CreatePlan planArchive(const std::vector<std::string>& paths, const std::optional<std::string>& folder,
                       const NameRules& rules, const LeftOut& leftOut) {
    CreatePlan plan;
    if (folder) {
        // A refused -C folder ends planning at once, and no path is walked.
        if (const std::optional<std::string> refusal = sourceFolderRefusal(*folder)) {
            plan.refusals.push_back(shown(*folder) + ": " + *refusal);
            return plan;
        }
    }
    Planning planning{rules, plan, optionGlobs(rules.storeGlobs)};
    WalkRules walkRules{rules.form, leftOut, kDeepestSourcePath, {}};
    const std::vector<OptionGlob> excludeGlobs = optionGlobs(rules.excludeGlobs);
    // The exclusion test is set only when there are globs; the lambda refers to excludeGlobs,
    // which stays alive until the walking ends.
    if (!excludeGlobs.empty())
        walkRules.excluded = [&excludeGlobs](const std::vector<std::string>& components) {
            return anyOptionGlobMatches(excludeGlobs, joinedWithBackslashes(components));
        };
    for (const std::string& path : paths) {
        std::vector<SourceItem> items = walkSource({path, folder}, walkRules);
        // The host lists folders in its own order; messages come in one that is the same every time.
        std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.components < b.components; });
        for (const SourceItem& item : items) planItem(planning, item);
    }
    // The sort is stable, so files with equal archive names keep their walking order, and the
    // collision messages name them in the same order every time.
    std::stable_sort(plan.files.begin(), plan.files.end(),
                     [](const PlannedFile& a, const PlannedFile& b) { return a.name < b.name; });
    // Runs after the sort, so the indices it records refer to the final order of plan.files.
    refuseCollisions(plan, rules.form);
    return plan;
}
