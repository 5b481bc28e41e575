// Operands are host text, as kdat.exe's paths are, and reach the system as
// every path of the program does, so that a long folder is read too.
#include "kdat/archive_wildcards.h"

#include <windows.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/case_folding.h"
#include "platform/windows_files.h"
#include "platform/windows_text.h"

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// Where the last name begins: after the last separator, or after "C:".
std::size_t lastNameStart(std::string_view operand) {
    std::size_t start = operand.size();
    while (start > 0 && !isSeparator(operand[start - 1])) --start;
    if (start == 0 && operand.size() >= 2 && operand[1] == ':') start = 2;
    return start;
}

bool hasWildcard(std::string_view text) {
    return text.find_first_of("*?") != std::string_view::npos;
}

bool exists(const std::string& path) {
    return platform::attributesAt(platform::windowsPath(std::string_view(path))) != INVALID_FILE_ATTRIBUTES;
}

// One character of UTF-8 text: its lead byte and what continues it.
std::size_t characterLength(std::string_view text, std::size_t at) {
    std::size_t length = 1;
    while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) ++length;
    return length;
}

// Both folded alike; the wildcards are ASCII and fold to themselves. A star
// is retried one character further at a time, from the last star seen.
bool matches(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0;
    std::size_t starAt = std::string_view::npos, resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += characterLength(name, n);
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            resumeAt += characterLength(name, resumeAt);
            n = resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::string folded(std::string_view text) {
    return platform::foldedName(text, platform::NameForm::utf8);
}

// The names in `folder` (empty for the current one; "C:" for that drive's
// current one), as WTF-8.
std::vector<std::string> namesIn(const std::string& folder) {
    const platform::WindowsPath full = platform::windowsPath(std::string_view(folder.empty() ? "." : folder));
    WIN32_FIND_DATAW found;
    const HANDLE listing = platform::findFirstName(platform::literalChild(full, L"*"), found);
    if (listing == INVALID_HANDLE_VALUE) return {};
    std::vector<std::string> names;
    do {
        names.push_back(platform::hostText(found.cFileName));
    } while (FindNextFileW(listing, &found));
    FindClose(listing);
    return names;
}

std::vector<std::string> matchingNames(std::string_view folder, std::string_view pattern) {
    const bool hiddenToo = pattern.starts_with('.');
    const std::string foldedPattern = folded(pattern);
    std::vector<std::pair<std::string, std::string>> matched;  // folded, then as on the disk
    for (std::string& name : namesIn(std::string(folder))) {
        if (name == "." || name == ".." || (name.starts_with('.') && !hiddenToo)) continue;
        std::string foldedName = folded(name);
        if (matches(foldedPattern, foldedName)) matched.emplace_back(std::move(foldedName), std::move(name));
    }
    // In the order of the names' characters, case aside, as Windows lists a folder.
    std::sort(matched.begin(), matched.end());
    std::vector<std::string> names;
    for (auto& [foldedName, name] : matched) names.push_back(std::move(name));
    return names;
}

}  // namespace

std::vector<std::string> expandedArchiveOperands(const std::vector<std::string>& operands) {
    std::vector<std::string> expanded;
    for (const std::string& operand : operands) {
        const std::size_t nameStart = lastNameStart(operand);
        const std::string_view folder = std::string_view(operand).substr(0, nameStart);
        const std::string_view pattern = std::string_view(operand).substr(nameStart);
        if (!hasWildcard(pattern) || hasWildcard(folder) || exists(operand)) {
            expanded.push_back(operand);
            continue;
        }
        const std::vector<std::string> names = matchingNames(folder, pattern);
        if (names.empty()) expanded.push_back(operand);
        for (const std::string& name : names) expanded.push_back(std::string(folder) + name);
    }
    return expanded;
}
