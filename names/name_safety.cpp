#include "names/name_safety.h"

#include "names/terminal_text.h"

namespace {

bool isSeparator(char character) {
    return character == '\\' || character == '/';
}

bool isAsciiLetter(char character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
}

// Windows takes "C:name" as a path on drive C, wherever it stands, so a
// component handed alone to the folder functions must not begin so.
bool beginsWithDrive(std::string_view component) {
    return component.size() >= 2 && isAsciiLetter(component[0]) && component[1] == ':';
}

// ".", "..", and what Windows makes of them by dropping a component's
// trailing dots and spaces: "...", ".. ", ". .".
bool namesCurrentOrParent(std::string_view component) {
    return component.find('.') != std::string_view::npos &&
           component.find_first_not_of(". ") == std::string_view::npos;
}

bool isSafeComponent(std::string_view component) {
    return !namesCurrentOrParent(component) && !beginsWithDrive(component);
}

}  // namespace

bool isSafeEntryName(std::string_view name) {
    std::size_t start = 0;
    for (;;) {
        std::size_t end = start;
        while (end < name.size() && !isSeparator(name[end])) ++end;
        const std::string_view component = name.substr(start, end - start);
        // Only the last component may be empty, after a trailing separator;
        // an empty one before it is a leading or doubled separator.
        if (end == name.size()) return isSafeComponent(component);
        if (component.empty() || !isSafeComponent(component)) return false;
        start = end + 1;
    }
}

NameVerdict judgeEntryName(std::string_view name) {
    if (!isSafeEntryName(name)) return NameVerdict::unsafe;
    if (name.empty() || isSeparator(name.back())) return NameVerdict::namesNoFile;
    return NameVerdict::safe;
}

std::optional<std::string> nameRefusal(std::string_view name) {
    switch (judgeEntryName(name)) {
    case NameVerdict::safe: break;
    case NameVerdict::unsafe: return "unsafe name";
    case NameVerdict::namesNoFile: return name.empty() ? "empty name" : "name ends with a folder separator";
    }
    return std::nullopt;
}

std::string inTheWayRefusal(InTheWay what, std::string_view where) {
    switch (what) {
    case InTheWay::link: return "a symbolic link is in the way: " + terminalSafe(where);
    case InTheWay::notAFolder: return "not a folder in the way: " + terminalSafe(where);
    case InTheWay::notAFile: return "not a file in the way: " + terminalSafe(where);
    }
    return {};
}
