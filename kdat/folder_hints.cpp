#include "kdat/folder_hints.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>

#include "creation/source_tree.h"

namespace {

namespace fs = std::filesystem;

constexpr char kAnyFolder[] = "-C DIR SUBFOLDER";

// A path taken apart: where a -C folder must begin (its root and the ".."
// it starts with, as -C takes no path that climbs out of it), and the
// folders and name below that.
struct PathParts {
    fs::path start;
    std::vector<fs::path> below;
};

PathParts partsOf(const std::string& given) {
    const fs::path normal = fs::path(given).lexically_normal();
    PathParts parts{normal.root_path(), {}};
    for (const fs::path& part : normal.relative_path()) {
        if (part.empty() || part == ".") continue;
        if (part == ".." && parts.below.empty())
            parts.start /= part;
        else
            parts.below.push_back(part);
    }
    return parts;
}

fs::path joined(const fs::path& start, std::vector<fs::path>::const_iterator from,
                std::vector<fs::path>::const_iterator to) {
    fs::path path = start;
    for (; from != to; ++from) path /= *from;
    return path;
}

// As a shell takes it, where a space would split it.
std::string operand(const fs::path& path) {
    const std::string text = path.empty() ? std::string(".") : path.string();
    return text.find(' ') == std::string::npos ? text : '"' + text + '"';
}

std::string fileWarning(const std::string& given) {
    const PathParts parts = partsOf(given);
    const std::size_t folders = parts.below.size() - 1;
    // The first folder becomes -C's, unless it is the only one: then the
    // path stays whole, from the folder it starts from.
    const std::size_t inFolder = folders >= 2 ? 1 : 0;
    const auto split = parts.below.begin() + static_cast<std::ptrdiff_t>(inFolder);
    return given + " is packed as " + parts.below.back().string() + "; -C " +
           operand(joined(parts.start, parts.below.begin(), split)) + " " +
           operand(joined({}, split, parts.below.end())) + " keeps its folders";
}

// The -C form for `folders`, from the folder that holds them all; the
// general form when they climb out of the current folder differently.
std::string foldersForm(const std::vector<std::string>& folders) {
    std::vector<PathParts> all;
    for (const std::string& given : folders) all.push_back(partsOf(given));
    std::size_t common = all.front().below.size();
    for (const PathParts& parts : all) {
        if (parts.start != all.front().start || parts.below.empty()) return kAnyFolder;
        const auto differs = std::mismatch(parts.below.begin(), parts.below.end() - 1, all.front().below.begin(),
                                           all.front().below.end());
        common = std::min(common, static_cast<std::size_t>(differs.first - parts.below.begin()));
    }
    const auto& first = all.front().below;
    std::string form = "-C " + operand(joined(all.front().start, first.begin(), first.begin() + static_cast<std::ptrdiff_t>(common)));
    for (const PathParts& parts : all)
        form += " " + operand(joined({}, parts.below.begin() + static_cast<std::ptrdiff_t>(common), parts.below.end()));
    return form;
}

std::string foldersWarning(const std::vector<std::string>& folders) {
    std::string named;
    for (std::size_t i = 0; i < folders.size(); ++i)
        named += (i == 0 ? "" : i + 1 == folders.size() ? " and " : ", ") + folders[i];
    return named + (folders.size() == 2 ? " both" : " all") + " pack their files at the top; " +
           foldersForm(folders) + " keeps the folders";
}

// A file given as a PATH, and packed: not left out by -x.
bool packed(const std::string& given, const CreatePlan& plan) {
    return std::any_of(plan.files.begin(), plan.files.end(),
                       [&given](const PlannedFile& file) { return file.shownPath == given; });
}

}  // namespace

std::vector<std::string> lostFolderWarnings(const std::vector<std::string>& paths, const CreatePlan& plan) {
    std::vector<std::string> warnings;
    std::vector<std::string> folders;
    for (const std::string& given : paths) {
        if (isFolder(given))
            folders.push_back(given);
        else if (partsOf(given).below.size() >= 2 && packed(given, plan))
            warnings.push_back(fileWarning(given));
    }
    if (folders.size() >= 2) warnings.insert(warnings.begin(), foldersWarning(folders));
    return warnings;
}
