// Case folding on Windows: the name goes to UTF-16 from its code page, is
// upper-cased by the system's invariant tables, as the file systems compare
// names, and comes back as UTF-8.
#include "platform/case_folding.h"

#include <windows.h>

namespace platform {

std::string foldedName(std::string_view name, NameForm form) {
    const UINT codePage = form == NameForm::utf8 ? CP_UTF8 : CP_ACP;
    std::string folded(name);
    if (name.empty() || name.size() > 32767) return folded;
    const int length = static_cast<int>(name.size());
    const int units = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, name.data(), length, nullptr, 0);
    if (units <= 0) {
        for (char& c : folded)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return folded;
    }
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, name.data(), length, wide.data(), units);
    std::wstring upper(wide.size(), L'\0');
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), units, upper.data(), units, nullptr,
                      nullptr, 0) != units)
        upper = wide;
    // As UTF-8, where a byte of '\\' is always the separator itself.
    const int size = WideCharToMultiByte(CP_UTF8, 0, upper.data(), units, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return folded;
    folded.assign(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, upper.data(), units, folded.data(), size, nullptr, nullptr);
    return folded;
}

}  // namespace platform
