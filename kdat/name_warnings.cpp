#include "kdat/name_warnings.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "names/utf8_text.h"
#include "names/windows_names.h"
#include "platform/name_encoding.h"

namespace {

bool beyondAscii(std::string_view name) {
    return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The name as text that keeps ASCII where it is: a Windows name in the ANSI
// code page may hold the bytes of '|' or '\' inside a double-byte character.
std::string judgedText(std::string_view name, platform::NameForm form) {
    if (form == platform::NameForm::native)
        if (auto utf8 = platform::nativeNameAsUtf8(name)) return *utf8;
    return std::string(name);
}

}  // namespace

void warnOfWindowsNames(const std::vector<std::string_view>& treeNames, platform::NameForm form, Reporter& reporter) {
    std::uint64_t utf8Names = 0;
    for (const std::string_view name : treeNames) {
        if (const auto problem = windowsNameProblem(judgedText(name, form)))
            reporter.warning(std::string(name) + ": Windows cannot create this name (" + *problem + ")");
        if (beyondAscii(name) && isValidUtf8(name)) ++utf8Names;
    }
    if (form != platform::NameForm::native || !platform::nativeNamesAreFileSystemBytes() || utf8Names == 0) return;
    reporter.warning(counted(utf8Names, "name", "names") + " with non-ASCII characters " +
                     (utf8Names == 1 ? "is" : "are") +
                     " stored as UTF-8 bytes, while a Windows program reads names in its ANSI code page "
                     "(see --name-encoding)");
}
