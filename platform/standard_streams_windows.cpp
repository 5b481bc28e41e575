// Standard streams on Windows, where the runtime turns "\n" into "\r\n" on
// text streams and a console shows bytes in a code page of its own.
#include "platform/standard_streams.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>

#include "platform/windows_paths.h"
#include "platform/windows_text.h"

namespace platform {

namespace {

// _isatty alone takes any character device for a terminal, NUL too; only a
// console has a console mode.
HANDLE consoleOfDescriptor(int descriptor) {
    if (descriptor < 0 || !_isatty(descriptor)) return nullptr;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0 ? handle : nullptr;
}

// Asked for every line written: standard output and error are looked at
// once, as nothing here redirects them while the program runs.
HANDLE consoleOf(std::FILE* stream) {
    static const HANDLE standardConsoles[] = {nullptr, consoleOfDescriptor(1), consoleOfDescriptor(2)};
    const int descriptor = _fileno(stream);
    if (descriptor == 1 || descriptor == 2) return standardConsoles[descriptor];
    return consoleOfDescriptor(descriptor);
}

// Older consoles refuse a long write outright; a pair of surrogates stays
// within one piece.
bool writeToConsole(HANDLE console, std::wstring_view text) {
    constexpr std::size_t kPiece = 8192;
    while (!text.empty()) {
        std::size_t length = std::min(text.size(), kPiece);
        if (length < text.size() && IS_HIGH_SURROGATE(text[length - 1])) --length;
        DWORD written = 0;
        if (!WriteConsoleW(console, text.data(), static_cast<DWORD>(length), &written, nullptr) || written == 0)
            return false;
        text.remove_prefix(std::min<std::size_t>(written, text.size()));
    }
    return true;
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

bool isTerminal(std::FILE* stream) {
    return consoleOf(stream) != nullptr;
}

// Bytes the stream holds already were meant in the mode they were written in.
void useBinaryMode(std::FILE* stream) {
    std::fflush(stream);
    const int descriptor = _fileno(stream);
    if (descriptor >= 0) _setmode(descriptor, _O_BINARY);
}

// What the stream's buffer holds goes first, to keep its place.
bool writeText(std::FILE* stream, std::string_view text, NameForm form) {
    const HANDLE console = consoleOf(stream);
    if (!console) return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    std::fflush(stream);
    return writeToConsole(console, displayedText(text, codePageOf(form)));
}

bool takesBytesAsGiven(std::FILE* stream) {
    return consoleOf(stream) == nullptr;
}

std::string pathAsText(std::string_view path, NameForm form) {
    const UINT spelledIn = pathCodePage();
    if (spelledIn == codePageOf(form) || isAscii(path)) return std::string(path);
    const std::wstring wide = spelledIn == CP_UTF8 ? hostWide(path) : displayedText(path, CP_ACP);
    return form == NameForm::utf8 ? hostText(wide) : fromWide(wide, CP_ACP);
}

}  // namespace platform
