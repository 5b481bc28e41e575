#include "platform/windows_text.h"

#include <climits>

#include "platform/wtf8.h"

// wchar_t is a UTF-16 unit on Windows, as char16_t is: hostText and
// hostWide hand names to the WTF-8 code unit for unit.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

namespace platform {

UINT codePageOf(NameForm form) {
    return form == NameForm::utf8 ? CP_UTF8 : CP_ACP;
}

std::wstring toWide(std::string_view bytes, UINT codePage) {
    // The cap is on bytes, before conversion; since no byte yields more than one UTF-16 unit, a
    // name that passes also fits 32767 units.
    if (bytes.empty() || bytes.size() > 32767) return {};
    const int length = static_cast<int>(bytes.size());
    const int units = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
    // Zero covers both a sequence refused under MB_ERR_INVALID_CHARS and any other failure of the
    // call.
    if (units <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, wide.data(), units) != units) return {};
    return wide;
}

std::string fromWide(std::wstring_view wide, UINT codePage) {
    if (wide.empty() || wide.size() > 32767) return {};
    const int units = static_cast<int>(wide.size());
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    // Some code pages fail the call when given WC_NO_BEST_FIT_CHARS, so a zero size is retried
    // with no flags, and the fill below uses whichever flags gave a size.
    int size = WideCharToMultiByte(codePage, flags, wide.data(), units, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        flags = 0;
        size = WideCharToMultiByte(codePage, flags, wide.data(), units, nullptr, 0, nullptr, nullptr);
    }
    if (size <= 0) return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const int written = WideCharToMultiByte(codePage, flags, wide.data(), units, bytes.data(), size, nullptr, nullptr);
    // A failed fill leaves an empty string, which describeError turns into its numbered fallback.
    bytes.resize(static_cast<std::size_t>(written > 0 ? written : 0));
    return bytes;
}

std::wstring displayedText(std::string_view text, UINT codePage) {
    if (text.empty() || text.size() > INT_MAX) return {};
    const int length = static_cast<int>(text.size());
    // Without MB_ERR_INVALID_CHARS, Windows substitutes for bad bytes instead of failing, so only
    // a failure of the call itself gives an empty result.
    const int units = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    if (units <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    const int converted = MultiByteToWideChar(codePage, 0, text.data(), length, wide.data(), units);
    wide.resize(static_cast<std::size_t>(converted > 0 ? converted : 0));
    return wide;
}

bool tellsDefaultUse(UINT codePage) {
    BOOL usedDefault = FALSE;
    // The probe passes a non-null used-default pointer; a code page that rejects it, or the flag,
    // fails the call, and that failure is the answer false.
    return WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, L"a", 1, nullptr, 0, nullptr, &usedDefault) > 0;
}

bool spelledIn(UINT codePage, bool tellsDefault, std::wstring_view wide, std::string& bytes) {
    bytes.clear();
    if (wide.empty()) return true;
    // Bounded so that a spelling of up to four bytes per unit still fits the int sizes the API
    // takes.
    if (wide.size() > INT_MAX / 4) return false;
    const int units = static_cast<int>(wide.size());
    const DWORD flags = tellsDefault ? WC_NO_BEST_FIT_CHARS : 0;
    BOOL usedDefault = FALSE;
    BOOL* told = tellsDefault ? &usedDefault : nullptr;
    const int size = WideCharToMultiByte(codePage, flags, wide.data(), units, nullptr, 0, nullptr, told);
    if (size <= 0) return false;
    bytes.assign(static_cast<std::size_t>(size), '\0');
    const int written = WideCharToMultiByte(codePage, flags, wide.data(), units, bytes.data(), size, nullptr, told);
    bytes.resize(static_cast<std::size_t>(written > 0 ? written : 0));
    if (written <= 0 || usedDefault) return false;
    // Read back, for the code pages that do not tell, and for the mappings
    // that slip past WC_NO_BEST_FIT_CHARS in a few double-byte code pages.
    const int length = static_cast<int>(bytes.size());
    const int back = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
    // A different count of units back already means the bytes name other text, so the comparison
    // is skipped.
    if (back != units) return false;
    std::wstring readBack(static_cast<std::size_t>(back), L'\0');
    // Only an exact unit-for-unit match passes: a best-fit "e" for "ë" reads back as "e" and fails
    // here.
    return MultiByteToWideChar(codePage, 0, bytes.data(), length, readBack.data(), back) == back && readBack == wide;
}

std::string hostText(std::wstring_view wide) {
    // Each wchar_t becomes a char16_t unchanged, so lone surrogates reach utf16ToWtf8 intact.
    return utf16ToWtf8(std::u16string(wide.begin(), wide.end()));
}

std::wstring hostWide(std::string_view text) {
    const std::u16string units = wtf8ToUtf16(text);
    return std::wstring(units.begin(), units.end());
}

std::string describeError(DWORD error, UINT codePage) {
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    // FORMAT_MESSAGE_ALLOCATE_BUFFER has Windows allocate the message, hence LocalFree below;
    // `length` counts wide characters, so no terminator is copied.
    std::wstring text = length > 0 && message != nullptr ? std::wstring(message, length) : std::wstring();
    if (message != nullptr) LocalFree(message);
    // Trims only from the end, e.g. "Access is denied.\r\n" becomes "Access is denied".
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    std::string described = fromWide(text, codePage);
    // A failed FormatMessageW or conversion falls back to the number, e.g. "error 5".
    return described.empty() ? "error " + std::to_string(error) : described;
}

}  // namespace platform
