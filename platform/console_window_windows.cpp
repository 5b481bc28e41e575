// A console that Windows made for this process alone lists this process
// only; cmd or PowerShell that started the program is listed beside it, and
// a program whose streams are pipes has no console at all. Only a window
// that shows the program's output is worth keeping open, so output sent
// elsewhere counts as a shared window. (wine's 32-bit programs, run from a
// terminal, are listed alone too; wine's tests read their output through
// pipes. `wine start` gives a console of the program's own, as Explorer does.)
#include "platform/console_window.h"

#include <windows.h>

namespace platform {

bool ownsConsoleWindow() {
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) != 1) return false;
    return GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR;
}

}  // namespace platform
