// A console that Windows made for this process alone lists this process
// only; cmd or PowerShell that started the program is listed beside it.
// Without a console (streams through pipes) the list cannot be read at all.
// wine, run from a terminal, lists its starter too, and through pipes gives
// no console: only `wine start` and wineconsole give a window of its own.
#include "platform/console_window.h"

#include <windows.h>

namespace platform {

bool ownsConsoleWindow() {
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
}

}  // namespace platform
