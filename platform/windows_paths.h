// The one way a path reaches a Windows file call. Plain paths are held to
// MAX_PATH (260 characters) by Windows; the full "\\?\" form is not, up to
// the 32,767 UTF-16 units a path may have. That form takes every name
// literally, so a path is first made full as Windows makes a plain one
// ("." and ".." gone, '/' made '\', relative to the current folder or a
// drive's): the file reached is the one the plain path names, however long.
//
// A WindowsPath is made only here, and the file calls of windows_files.h
// take nothing else: a path that has not been through the conversion cannot
// reach the system.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace platform {

class WindowsPath {
public:
    // Empty: no file call takes it.
    WindowsPath() = default;

    // "\\?\C:\...", "\\?\UNC\server\share\...", or a device's "\\.\CON";
    // empty when the path could not be made full.
    const std::wstring& text() const { return text_; }
    const wchar_t* c_str() const { return text_.c_str(); }
    bool empty() const { return text_.empty(); }

    // The plain full path as Windows made it ("C:\...", "\\server\share\..."),
    // for what a program shows and for joining names by the plain rules.
    const std::wstring& full() const { return full_; }

    // A name Windows keeps for a device (CON, "nul.txt", COM1) in a path
    // that did not ask for the device by its own "\\.\" form: Windows would
    // open the device, and so does this path.
    bool namesDevice() const { return device_; }

    // Why the path could not be made full, for an empty one.
    DWORD error() const { return error_; }

    friend WindowsPath windowsPath(const std::wstring& wide);
    friend WindowsPath windowsPath(std::string_view spelled);
    friend WindowsPath literalChild(const WindowsPath& folder, std::wstring_view name);

private:
    std::wstring text_;
    std::wstring full_;
    bool device_ = false;
    DWORD error_ = ERROR_SUCCESS;
};

// `path` in UTF-16, as this program spells its paths (pathSpelling()): the
// ANSI code page, or WTF-8. Empty when the bytes are no text in that
// spelling, or too long for any path.
std::wstring spelledWide(std::string_view path);

// The code page of the program's paths: the ANSI one, or UTF-8 for WTF-8.
UINT pathCodePage();

// A full path back in this program's spelling, for what it shows and keeps
// as bytes. Empty when the ANSI code page has no exact spelling for it.
std::string spelledBytes(std::wstring_view wide);

// `wide` shown in this program's spelling, for messages only: the ANSI code
// page puts its default character where it has none.
std::string spelledForMessages(std::wstring_view wide);

// The system's words for an error met at a path, in the spelling of the
// program's paths, so that a line showing both is one text.
std::string describePathError(DWORD error);

// The conversion itself, for a path in UTF-16. One already in the "\\?\"
// form is taken as it stands: it asked for its names to be taken literally.
WindowsPath windowsPath(const std::wstring& wide);

// A path as the program spells it (a command line's, kdat-extract's own).
WindowsPath windowsPath(std::string_view spelled);

// A path this program kept as host text (hostText of a WindowsPath).
WindowsPath windowsPathOfHostText(std::string_view text);

// `name`, read from the disk, inside `folder`: taken literally, as the name
// the file has ("con", "name."), never as Windows would read a typed one.
WindowsPath literalChild(const WindowsPath& folder, std::wstring_view name);

// `name` (one or more names, '\' between them) inside the plain full path
// `folder`, read as Windows reads a typed path: a name Windows keeps for a
// device leads to the device, as it would in a plain path.
WindowsPath plainChild(const std::wstring& folder, std::wstring_view name);

}  // namespace platform
