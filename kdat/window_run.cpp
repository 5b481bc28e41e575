#include "kdat/window_run.h"

#include <algorithm>
#include <cctype>

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// "C:\..." or "\\server\share\...": Explorer passes nothing else, and no
// command word or option looks like one.
bool isFullPath(const std::string& argument) {
    const bool drive = argument.size() >= 3 && std::isalpha(static_cast<unsigned char>(argument[0])) &&
                       argument[1] == ':' && isSeparator(argument[2]);
    const bool network = argument.size() >= 3 && isSeparator(argument[0]) && isSeparator(argument[1]);
    return drive || network;
}

}  // namespace

WindowRun chooseWindowRun(const std::vector<std::string>& arguments, bool ownsWindow,
                          const std::function<bool(const std::string&)>& isFile) {
    if (!ownsWindow) return WindowRun::normal;
    if (arguments.empty()) return WindowRun::usageAndWait;
    const bool dropped = std::all_of(arguments.begin(), arguments.end(), [&isFile](const std::string& argument) {
        return isFullPath(argument) && isFile(argument);
    });
    return dropped ? WindowRun::drop : WindowRun::commandInWindow;
}

std::string dropFolderName(std::string_view archive, unsigned attempt) {
    const auto separator = std::find_if(archive.rbegin(), archive.rend(), isSeparator);
    const std::size_t nameStart = static_cast<std::size_t>(archive.rend() - separator);
    std::string_view stem = archive.substr(nameStart);
    const std::size_t dot = stem.rfind('.');
    if (dot != std::string_view::npos) stem = stem.substr(0, dot);
    // Windows drops a name's trailing dots and spaces, and a name cannot be empty:
    // ".dat" or "mod ..dat" keep their whole name, and go on to "(2)" beside the file.
    if (stem.empty() || stem.back() == '.' || stem.back() == ' ') stem = archive.substr(nameStart);
    std::string folder = std::string(archive.substr(0, nameStart)) + std::string(stem);
    if (attempt > 1) folder += " (" + std::to_string(attempt) + ")";
    return folder;
}
