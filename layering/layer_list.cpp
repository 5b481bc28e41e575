/*
 * Reads a layer list file into memory in 16 KB chunks and then parses the whole text at once.
 * readLayerList opens and reads the file through SourceFile, and any open or read failure goes
 * into the list's `failure` with no paths. layerPathsIn splits the text into lines, trims them and
 * joins relative ones to the list file's folder.
 */
#include "layering/layer_list.h"

#include <string_view>

#include "creation/source_tree.h"
#include "platform/current_folder.h"

namespace {

bool isSeparator(char c) {
    return c == '/' || c == platform::kFolderSeparator;
}

// A leading separator, or a colon as the second character ("C:..."), makes a path absolute; such a
// line is kept exactly as written.
bool isAbsolute(std::string_view path) {
    return (!path.empty() && isSeparator(path.front())) || (path.size() >= 2 && path[1] == ':');
}

// The list's folder with its separator, or nothing for a list in the current folder.
std::string folderPrefix(const std::string& listPath) {
    // Walks back to the last separator: "lists/game.txt" gives "lists/" and "game.txt" gives
    // nothing, so relative lines then stay relative to the current folder.
    for (std::size_t at = listPath.size(); at > 0; --at)
        if (isSeparator(listPath[at - 1])) return listPath.substr(0, at);
    return {};
}

std::string_view trimmed(std::string_view line) {
    constexpr std::string_view kSpace = " \t\r";
    // Carriage returns count as space here, so CRLF line ends are dropped with the rest; an
    // all-space line becomes empty and is skipped by the caller.
    const std::size_t first = line.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return line.substr(first, line.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

std::vector<std::string> layerPathsIn(const std::string& text, const std::string& listPath) {
    const std::string prefix = folderPrefix(listPath);
    std::vector<std::string> paths;
    std::string_view rest = text;
    if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);  // a byte order mark, as Notepad may write
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = trimmed(rest.substr(0, end));
        // A last line without '\n' gives npos, takes the rest of the text and ends the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        paths.push_back(isAbsolute(line) ? std::string(line) : prefix + std::string(line));
    }
    return paths;
}

LayerList readLayerList(const std::string& listPath) {
    LayerList list;
    SourceFile file;
    if (!file.open(listPath, list.failure)) return list;
    std::string text;
    unsigned char chunk[16384];
    for (;;) {
        // A negative count is a read failure and a zero count is the end of the file.
        const std::int64_t count = file.read(chunk, sizeof chunk);
        if (count < 0) {
            list.failure = file.failure();
            return list;
        }
        if (count == 0) break;
        text.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(count));
    }
    list.paths = layerPathsIn(text, listPath);
    return list;
}
