// Text becomes a path Windows takes at any length; see windows_paths.h. This
// file and windows_files.cpp are the only ones that hand a path to Windows.
#include "platform/windows_paths.h"
#include "platform/path_spelling.h"
#include "platform/windows_text.h"

namespace platform {

namespace {

bool isLiteral(std::wstring_view path) {
    return path.starts_with(L"\\\\?\\");
}

// Asked for by its own name: "\\server\share", "\\.\pipe\name", "//...".
bool startsAsNetworkOrDevice(std::wstring_view path) {
    return path.starts_with(L"\\\\") || path.starts_with(L"//");
}

// Empty, with the last error set, when Windows cannot make the path full.
std::wstring madeFull(const std::wstring& path) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    // The first call gives the size needed with the terminating NUL; the second gives the length
    // without it, so a length as large as the buffer is taken as failure.
    if (needed == 0) return {};
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return {};
    full.resize(length);
    return full;
}

// The form that takes a full path as it stands; a device's "\\.\" form
// already does.
std::wstring literalForm(const std::wstring& full) {
    if (full.starts_with(L"\\\\.\\")) return full;
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::wstring joined(const std::wstring& folder, std::wstring_view name) {
    std::wstring path = folder;
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    return path.append(name);
}

}  // namespace

std::wstring spelledWide(std::string_view path) {
    // Every spelling takes at most three bytes per UTF-16 unit, so longer text cannot fit 32,767
    // units.
    if (path.size() > 32767 * 3) return {};
    return pathSpelling() == PathSpelling::wtf8 ? hostWide(path) : toWide(path, CP_ACP);
}

std::string spelledBytes(std::wstring_view wide) {
    if (pathSpelling() == PathSpelling::wtf8) return hostText(wide);
    std::string bytes;
    return spelledIn(CP_ACP, tellsDefaultUse(CP_ACP), wide, bytes) ? bytes : std::string();
}

std::string spelledForMessages(std::wstring_view wide) {
    return pathSpelling() == PathSpelling::wtf8 ? hostText(wide) : fromWide(wide, CP_ACP);
}

UINT pathCodePage() {
    return pathSpelling() == PathSpelling::wtf8 ? CP_UTF8 : CP_ACP;
}

std::string describePathError(DWORD error) {
    return describeError(error, pathCodePage());
}

WindowsPath windowsPath(const std::wstring& wide) {
    WindowsPath path;
    if (wide.empty()) {
        path.error_ = ERROR_PATH_NOT_FOUND;
        return path;
    }
    // Kept as given, as both forms, and never taken for a device name.
    if (isLiteral(wide)) {
        path.text_ = wide;
        path.full_ = wide;
        return path;
    }
    // Cleared first so an error left by an earlier call is not reported; when the failure sets
    // none, ERROR_INVALID_NAME is reported.
    SetLastError(ERROR_SUCCESS);
    const std::wstring full = madeFull(wide);
    if (full.empty()) {
        path.error_ = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_INVALID_NAME;
        return path;
    }
    path.full_ = full;
    path.text_ = literalForm(full);
    path.device_ = full.starts_with(L"\\\\.\\") && !startsAsNetworkOrDevice(wide);
    return path;
}

WindowsPath windowsPath(std::string_view spelled) {
    if (spelled.empty()) return windowsPath(std::wstring());
    const std::wstring wide = spelledWide(spelled);
    // Empty here means the bytes are no text in the spelling, or are too long; both report
    // ERROR_NO_UNICODE_TRANSLATION.
    if (!wide.empty()) return windowsPath(wide);
    WindowsPath path = windowsPath(std::wstring());
    path.error_ = ERROR_NO_UNICODE_TRANSLATION;
    return path;
}

WindowsPath windowsPathOfHostText(std::string_view text) {
    return windowsPath(hostWide(text));
}

WindowsPath literalChild(const WindowsPath& folder, std::wstring_view name) {
    WindowsPath path = folder;
    // An empty folder comes back as it is, keeping its error.
    if (folder.empty()) return path;
    path.text_ = joined(folder.text_, name);
    path.full_ = joined(folder.full_, name);
    path.device_ = false;
    return path;
}

WindowsPath plainChild(const std::wstring& folder, std::wstring_view name) {
    return windowsPath(joined(folder, name));
}

}  // namespace platform
