// Standard streams on Windows, where the runtime turns "\n" into "\r\n" on
// text streams and a console shows bytes in a code page of its own.
#include "platform/standard_streams.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

namespace platform {

// _isatty alone takes any character device for a terminal, NUL too; only a
// console has a console mode.
bool isTerminal(std::FILE* stream) {
    const int descriptor = _fileno(stream);
    if (descriptor < 0 || !_isatty(descriptor)) return false;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// Bytes the stream holds already were meant in the mode they were written in.
void useBinaryMode(std::FILE* stream) {
    std::fflush(stream);
    const int descriptor = _fileno(stream);
    if (descriptor >= 0) _setmode(descriptor, _O_BINARY);
}

// Without a console both calls fail, and there is nothing to put back. The
// console the program was started from gets its own code page back at the
// end, as the next program run in it expects it.
Utf8Console::Utf8Console() {
    const UINT previous = GetConsoleOutputCP();
    if (previous != 0 && previous != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) previousCodePage_ = previous;
}

Utf8Console::~Utf8Console() {
    if (previousCodePage_ != 0) SetConsoleOutputCP(previousCodePage_);
}

}  // namespace platform
