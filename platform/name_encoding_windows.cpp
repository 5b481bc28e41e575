// Name conversion through Windows' code pages. The runtime has no iconv, so
// the encoding names that iconv takes are mapped to the code page Windows
// knows them by, and the bytes go through UTF-16 on their way to and from
// UTF-8.
#include "platform/name_encoding.h"
#include "platform/windows_text.h"

#include <windows.h>

#include <cctype>
#include <climits>
#include <optional>
#include <string>

namespace platform {

struct NameConverter {
    UINT codePage;
    DWORD flags;  // MB_ERR_INVALID_CHARS, where the code page allows it
    bool tellsDefaultUse = false;  // when encoding: whether Windows tells of the stand-ins it puts in
};

void NameConverterCloser::operator()(NameConverter* converter) const {
    delete converter;
}

namespace {

// Upper case, with '-' and '_' dropped, so that "shift_jis", "Shift-JIS"
// and "SHIFTJIS" are one name.
std::string plainName(const std::string& encoding) {
    std::string plain;
    for (const char c : encoding)
        if (c != '-' && c != '_') plain += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return plain;
}

// The number after `prefix` ("CP1252" with "CP"), when all that follows is digits.
std::optional<UINT> numberAfter(const std::string& name, const std::string& prefix) {
    if (!name.starts_with(prefix) || name.size() == prefix.size() || name.size() > prefix.size() + 5) return std::nullopt;
    UINT number = 0;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return std::nullopt;
        number = number * 10 + static_cast<UINT>(name[i] - '0');
    }
    return number;
}

struct NamedCodePage {
    const char* name;
    UINT codePage;
};

constexpr NamedCodePage kNamedCodePages[] = {
    {"UTF8", CP_UTF8},     {"SHIFTJIS", 932}, {"SJIS", 932},       {"MSKANJI", 932},  {"WINDOWS31J", 932},
    {"GBK", 936},          {"GB2312", 936},   {"EUCCN", 936},      {"BIG5", 950},     {"EUCKR", 949},
    {"UHC", 949},          {"LATIN1", 28591}, {"LATIN2", 28592},   {"KOI8R", 20866},  {"KOI8U", 21866},
    {"ASCII", 20127},      {"USASCII", 20127},
};

std::optional<UINT> codePageNamed(const std::string& encoding) {
    const std::string name = plainName(encoding);
    for (const NamedCodePage& named : kNamedCodePages)
        if (name == named.name) return named.codePage;
    // ISO-8859-n is 28590 + n among Windows' code pages (28603 for 8859-13, 28605 for 8859-15).
    if (const auto part = numberAfter(name, "ISO8859")) return *part >= 1 && *part <= 16 ? std::optional<UINT>(28590 + *part) : std::nullopt;
    for (const char* prefix : {"CP", "WINDOWS", "IBM", "MS"})
        if (const auto number = numberAfter(name, prefix)) return number;
    return std::nullopt;
}

// A few code pages (the ISO-2022 ones, ISCII, UTF-7) take no flags at all:
// their invalid bytes cannot be told, and are converted as Windows sees fit.
DWORD flagsFor(UINT codePage) {
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, "a", 1, nullptr, 0) == 0 &&
        GetLastError() == ERROR_INVALID_FLAGS)
        return 0;
    return MB_ERR_INVALID_CHARS;
}

// UTF-16 and UTF-32 are code pages too, but not of bytes that MultiByteToWideChar reads.
std::optional<UINT> byteCodePageNamed(const std::string& encoding) {
    const std::optional<UINT> codePage = codePageNamed(encoding);
    if (!codePage || *codePage == 1200 || *codePage == 1201 || *codePage == 12000 || *codePage == 12001 ||
        !IsValidCodePage(*codePage))
        return std::nullopt;
    return codePage;
}

}  // namespace

NameConverterHandle openNameConverter(const std::string& encoding) {
    const std::optional<UINT> codePage = byteCodePageNamed(encoding);
    if (!codePage) return nullptr;
    return NameConverterHandle(new NameConverter{*codePage, flagsFor(*codePage)});
}

bool convertToUtf8(NameConverter& converter, std::string_view bytes, std::string& utf8) {
    utf8.clear();
    if (bytes.empty()) return true;  // MultiByteToWideChar takes no empty input
    if (bytes.size() > INT_MAX) return false;
    const int length = static_cast<int>(bytes.size());
    const int units = MultiByteToWideChar(converter.codePage, converter.flags, bytes.data(), length, nullptr, 0);
    if (units <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    if (MultiByteToWideChar(converter.codePage, converter.flags, bytes.data(), length, wide.data(), units) != units)
        return false;
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), units, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return false;
    utf8.assign(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), units, utf8.data(), size, nullptr, nullptr) != size) {
        utf8.clear();
        return false;
    }
    return true;
}

NameConverterHandle openNameEncoder(const std::string& encoding) {
    const std::optional<UINT> codePage = byteCodePageNamed(encoding);
    if (!codePage) return nullptr;
    return NameConverterHandle(new NameConverter{*codePage, flagsFor(*codePage), tellsDefaultUse(*codePage)});
}

bool convertFromUtf8(NameConverter& encoder, std::string_view utf8, std::string& bytes) {
    bytes.clear();
    if (utf8.empty()) return true;  // MultiByteToWideChar takes no empty input
    if (utf8.size() > INT_MAX) return false;
    const int length = static_cast<int>(utf8.size());
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
    if (units <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(), units) != units)
        return false;
    if (spelledIn(encoder.codePage, encoder.tellsDefaultUse, wide, bytes)) return true;
    bytes.clear();
    return false;
}

std::optional<std::string> nativeNameAsUtf8(std::string_view bytes) {
    if (bytes.empty()) return std::string();
    const std::wstring wide = toWide(bytes, CP_ACP);
    if (wide.empty()) return std::nullopt;
    return hostText(wide);
}

bool nativeNamesAreFileSystemBytes() {
    return false;
}

}  // namespace platform
