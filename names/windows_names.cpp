/*
 * Judges an entry's name against Windows' naming rules. splitEntryPath yields the folders and the
 * leaf, componentProblem checks them in that order, and the first problem found comes back as a
 * phrase. In each component, forbidden or control characters are looked for first, then a device
 * stem, then a trailing dot or space.
 */
#include "names/windows_names.h"

#include <array>
#include <cstdio>

#include "names/entry_path.h"
#include "platform/ascii_case.h"

namespace {

bool isControl(char character) {
    const auto byte = static_cast<unsigned char>(character);
    return byte >= 0x01 && byte <= 0x1F;
}

std::string controlCharacter(char character) {
    char hex[8];
    // Two upper-case hex digits, so byte 0x1B gives "control character 0x1B".
    std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(character)));
    return std::string("control character ") + hex;
}

std::optional<std::string> characterProblem(std::string_view component) {
    constexpr std::string_view kForbidden = "<>:\"|?*";
    for (const char character : component) {
        if (kForbidden.find(character) != std::string_view::npos) return "'" + std::string(1, character) + "'";
        if (isControl(character)) return controlCharacter(character);
    }
    return std::nullopt;
}

// Windows takes such a name for the device wherever it stands, whatever
// follows its first dot.
bool isDeviceName(std::string_view stem) {
    constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
    const std::string upper = platform::asciiUpperCase(stem);
    for (const std::string_view device : kPlain)
        if (upper == device) return true;
    const bool numbered = upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT"));
    // Only one digit from 1 to 9 counts: "COM10" is five long, and "COM0" fails the digit test.
    return numbered && upper[3] >= '1' && upper[3] <= '9';
}

std::optional<std::string> componentProblem(std::string_view component, bool isLeaf) {
    if (auto problem = characterProblem(component)) return problem;
    // The stem runs up to the first dot, so "nul.tar.gz" gives "nul". A component with no dot is
    // all stem, because find returns npos.
    const std::string_view stem = component.substr(0, component.find('.'));
    if (isDeviceName(stem)) return "'" + std::string(stem) + "' names a device";
    // An empty component passes, since it has no last character to test.
    if (component.empty()) return std::nullopt;
    const std::string whose = isLeaf ? "" : "a folder's name ";
    if (component.back() == '.') return whose + "ends in a dot";
    if (component.back() == ' ') return whose + "ends in a space";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> windowsNameProblem(std::string_view name) {
    const EntryPath path = splitEntryPath(name);
    for (const std::string_view folder : path.folders)
        if (auto problem = componentProblem(folder, false)) return problem;
    return componentProblem(path.leaf, true);
}
