// Case folding on Windows: the name goes to UTF-16 from its code page, is
// upper-cased by the system's invariant tables, as the file systems compare
// names, and comes back as UTF-8.
#include "platform/case_folding.h"

#include <windows.h>

#include "platform/ascii_case.h"
#include "platform/windows_text.h"

namespace platform {

std::string foldedName(std::string_view name, NameForm form) {
    if (name.empty() || name.size() > 32767) return std::string(name);
    const std::wstring wide = toWide(name, codePageOf(form));
    if (wide.empty()) return asciiUpperCase(name);
    const int units = static_cast<int>(wide.size());
    std::wstring upper(wide.size(), L'\0');
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), units, upper.data(), units, nullptr,
                      nullptr, 0) != units)
        upper = wide;
    // As UTF-8, where a byte of '\\' is always the separator itself.
    const std::string folded = fromWide(upper, CP_UTF8);
    return folded.empty() ? std::string(name) : folded;
}

}  // namespace platform
