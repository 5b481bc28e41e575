#include "extraction/output_folders.h"

#include <cstring>

#include "platform/current_folder.h"

bool appendFolder(char* path, std::size_t capacity, std::string_view folder) {
    const std::size_t length = strnlen(path, capacity);
    const bool needsSeparator = length == 0 || path[length - 1] != platform::kFolderSeparator;
    const std::size_t added = (needsSeparator ? 1 : 0) + folder.size();
    if (length >= capacity || added >= capacity - length) return false;
    char* end = path + length;
    if (needsSeparator) *end++ = platform::kFolderSeparator;
    std::memcpy(end, folder.data(), folder.size());
    end[folder.size()] = '\0';
    return true;
}

namespace {

// Creates one folder of the walk below the current folder and enters it.
bool enterNewFolder(FolderWalk& walk, std::string_view component) {
    if (!appendFolder(walk.createdPath, sizeof walk.createdPath, component)) return false;
    const std::string folder(component);
    if (platform::makeFolder(folder.c_str()) && walk.announceFolder) walk.announceFolder(walk.createdPath);
    // A folder that could neither be made nor entered (a file of that name,
    // no permission) ends the walk, so nothing is made in the wrong place.
    return platform::enterFolder(walk.createdPath);
}

}  // namespace

bool makeEntryFolders(FolderWalk& walk, std::string_view name) {
    std::size_t start = 0;
    while (start < name.size()) {
        // A component's first character never separates.
        const std::size_t end = name.find('\\', start + 1);
        if (end == std::string_view::npos) return true;  // the last component names the file
        if (!enterNewFolder(walk, name.substr(start, end - start))) return false;
        start = end + 1;
    }
    return true;
}

namespace {

// The part of `name` that the walk turns into folders: all but the last
// component. A component's first character never separates.
std::string_view folderPartOf(std::string_view name) {
    const std::size_t end = name.rfind('\\');
    return end == std::string_view::npos || end == 0 ? std::string_view() : name.substr(0, end);
}

// Enters the entry's folder at once when it exists already, as it does for
// every entry but the first of a folder: the walk would make nothing and
// announce nothing there. Leaves createdPath as the walk would.
bool enterExistingFolder(FolderWalk& walk, std::string_view name) {
    TextBuffer path;
    std::memcpy(path, walk.createdPath, sizeof path);
    std::size_t start = 0;
    for (std::size_t end = name.find('\\', 1); end != std::string_view::npos; end = name.find('\\', start + 1)) {
        if (!appendFolder(path, sizeof path, name.substr(start, end - start))) return false;
        start = end + 1;
    }
    if (!platform::enterFolder(path)) return false;
    std::memcpy(walk.createdPath, path, sizeof path);
    return true;
}

}  // namespace

void forgetReachedFolders(FolderWalk& walk) {
    walk.reachedFolderKnown = false;
}

bool prepareEntryFolders(FolderWalk& walk, const char* destination, std::string_view name) {
    const std::string_view folder = folderPartOf(name);
    // The previous entry of the same folder left the destination current and
    // its own folder in place: nothing is left to do.
    if (walk.reachedFolderKnown && folder == walk.reachedFolder && walk.reachedDestination == destination)
        return true;
    walk.reachedFolderKnown = false;
    const bool reached = platform::enterFolder(destination) &&
                         platform::copyCurrentFolder(walk.createdPath, sizeof walk.createdPath) &&
                         (folder.empty() || enterExistingFolder(walk, name) || makeEntryFolders(walk, name));
    const bool back = platform::enterFolder(destination);
    if (reached && back) {
        walk.reachedFolder = folder;
        walk.reachedDestination = destination;
        walk.reachedFolderKnown = true;
    }
    return back && reached;
}
