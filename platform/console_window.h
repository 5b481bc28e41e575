// Whether the program runs in a console window of its own that shows its
// output: one that Windows opened for it alone, as it does when the program
// is started from Explorer (a double-click, or files dropped on it), and
// that closes as soon as the program ends. A program started from cmd,
// PowerShell or a batch file shares its window with them; one whose streams
// are pipes has none.
#pragma once

namespace platform {

// Never true on a POSIX host: a terminal belongs to the shell that runs the program.
bool ownsConsoleWindow();

}  // namespace platform
