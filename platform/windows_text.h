// Text on its way to and from Windows' wide calls: names and paths in a
// code page or in UTF-8, the full form of a path, and the system's words
// for an error. Shared by the writers and readers of files on Windows.
#pragma once

#include <windows.h>

#include <climits>
#include <string>
#include <string_view>

namespace platform {

// Empty when the bytes are not text in the code page, or longer than any
// path Windows takes; they could not name a file then.
inline std::wstring toWide(std::string_view bytes, UINT codePage) {
    if (bytes.empty() || bytes.size() > 32767) return {};
    const int length = static_cast<int>(bytes.size());
    const int units = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
    if (units <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, wide.data(), units) != units) return {};
    return wide;
}

// The code page's default character stands in for what it cannot spell,
// never a look-alike that would name another file ("a" for "ā"): for
// messages only. The code pages that take no flags (UTF-8 among them)
// convert without.
inline std::string fromWide(std::wstring_view wide, UINT codePage) {
    if (wide.empty() || wide.size() > 32767) return {};
    const int units = static_cast<int>(wide.size());
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    int size = WideCharToMultiByte(codePage, flags, wide.data(), units, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        flags = 0;
        size = WideCharToMultiByte(codePage, flags, wide.data(), units, nullptr, 0, nullptr, nullptr);
    }
    if (size <= 0) return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const int written = WideCharToMultiByte(codePage, flags, wide.data(), units, bytes.data(), size, nullptr, nullptr);
    bytes.resize(static_cast<std::size_t>(written > 0 ? written : 0));
    return bytes;
}

// Whether WideCharToMultiByte tells, for `codePage`, when it had to put in
// its default character. It refuses to for UTF-8, UTF-7, GB18030 and the
// ISO-2022 code pages, among others: spelledIn then relies on reading the
// bytes back alone.
inline bool tellsDefaultUse(UINT codePage) {
    BOOL usedDefault = FALSE;
    return WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, L"a", 1, nullptr, 0, nullptr, &usedDefault) > 0;
}

// `wide` in `codePage`, into `bytes`. False when the code page has no exact
// spelling for it: Windows would otherwise put a look-alike ("e" for "ë")
// or '?' in place of a character, and the name would be another file's.
// `bytes` holds those stand-ins then, fit for messages only.
inline bool spelledIn(UINT codePage, bool tellsDefault, std::wstring_view wide, std::string& bytes) {
    bytes.clear();
    if (wide.empty()) return true;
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
    if (back != units) return false;
    std::wstring readBack(static_cast<std::size_t>(back), L'\0');
    return MultiByteToWideChar(codePage, 0, bytes.data(), length, readBack.data(), back) == back && readBack == wide;
}

// A name or path as the host keeps it, made bytes: UTF-8, with a lone
// surrogate (which an NTFS name may hold) in the three bytes UTF-8 would
// give its code point, as WTF-8 does. Unlike CP_UTF8, which puts U+FFFD in
// its place, this comes back as the same name.
inline std::string hostText(std::wstring_view wide) {
    std::string text;
    text.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t code = static_cast<char16_t>(wide[i]);
        if (code >= 0xd800 && code < 0xdc00 && i + 1 < wide.size()) {
            const char32_t trail = static_cast<char16_t>(wide[i + 1]);
            if (trail >= 0xdc00 && trail < 0xe000) {
                code = 0x10000 + ((code - 0xd800) << 10) + (trail - 0xdc00);
                ++i;
            }
        }
        if (code < 0x80) {
            text += static_cast<char>(code);
        } else if (code < 0x800) {
            text += static_cast<char>(0xc0 | code >> 6);
            text += static_cast<char>(0x80 | (code & 0x3f));
        } else if (code < 0x10000) {
            text += static_cast<char>(0xe0 | code >> 12);
            text += static_cast<char>(0x80 | (code >> 6 & 0x3f));
            text += static_cast<char>(0x80 | (code & 0x3f));
        } else {
            text += static_cast<char>(0xf0 | code >> 18);
            text += static_cast<char>(0x80 | (code >> 12 & 0x3f));
            text += static_cast<char>(0x80 | (code >> 6 & 0x3f));
            text += static_cast<char>(0x80 | (code & 0x3f));
        }
    }
    return text;
}

// The name hostText made back in UTF-16. A byte that starts no sequence
// it makes comes out as U+FFFD, which names nothing hostText gave.
inline std::wstring hostWide(std::string_view text) {
    std::wstring wide;
    wide.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xc2 && lead < 0xe0 ? 2 : lead >= 0xe0 && lead < 0xf0 ? 3
                                   : lead >= 0xf0 && lead < 0xf5                ? 4
                                                                                : 0;
        char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1f : length == 3 ? lead & 0x0f : lead & 0x07;
        bool whole = length != 0 && text.size() - i >= length;
        for (std::size_t k = 1; whole && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            whole = (next & 0xc0) == 0x80;
            code = code << 6 | (next & 0x3f);
        }
        // Overlong forms and code points past U+10FFFF are not hostText's.
        if (whole && ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10ffff))))
            whole = false;
        if (!whole) {
            wide += L'\xfffd';
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            wide += static_cast<wchar_t>(0xd800 + ((code - 0x10000) >> 10));
            wide += static_cast<wchar_t>(0xdc00 + ((code - 0x10000) & 0x3ff));
        } else {
            wide += static_cast<wchar_t>(code);
        }
        i += length;
    }
    return wide;
}

// The system's words for `error`, in `codePage`, without the line end and
// full stop that Windows puts after them.
inline std::string describeError(DWORD error, UINT codePage) {
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::wstring text = length > 0 && message != nullptr ? std::wstring(message, length) : std::wstring();
    if (message != nullptr) LocalFree(message);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    std::string described = fromWide(text, codePage);
    return described.empty() ? "error " + std::to_string(error) : described;
}

// `path` made full as Windows makes it: relative to the current folder (or
// a drive's), "." and ".." gone, '/' made '\', and a name of a device
// (CON, NUL) turned into "\\.\CON". Empty when it cannot be made full.
inline std::wstring fullPath(const std::wstring& path) {
    if (path.empty()) return {};
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return {};
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return {};
    full.resize(length);
    return full;
}

// A full path in the form that Windows takes as it stands ("\\?\C:\...",
// "\\?\UNC\server\share\..."): a name in it is the name on the disk, even
// one Windows otherwise takes for a device ("con", "nul.txt") or trims
// ("name."), and it may be longer than MAX_PATH.
inline std::wstring literalPath(const std::wstring& full) {
    if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// `name` in `folder`; a root such as "C:\" ends with its separator already.
inline std::wstring childPath(const std::wstring& folder, std::wstring_view name) {
    std::wstring path = folder;
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    return path.append(name);
}

}  // namespace platform
