// kdat.exe started from Explorer, in a console window of its own that
// closes when it ends: files dropped on it, or a double-click. The choice
// of what such a run does, apart from the host that tells whether the
// window is its own.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class WindowRun {
    normal,           // from cmd, a batch file or a script: the command line as it stands
    drop,             // archives dropped on the program: each extracted beside itself, then a wait
    usageAndWait,     // a double-click: how to use kdat from cmd, then a wait
    commandInWindow,  // read as a command line; a usage error shows how to use kdat, then waits
};

// `arguments` leaves out the program's name. A drop is what Explorer passes:
// full paths, each of an existing file (`isFile`, asked only in a window of
// the program's own), never a command or an option.
WindowRun chooseWindowRun(const std::vector<std::string>& arguments, bool ownsWindow,
                          const std::function<bool(const std::string&)>& isFile);

// The `attempt`th name for the folder a dropped archive is extracted into,
// beside it: "mod" for "mod.dat" first, then "mod (2)", "mod (3)"...
std::string dropFolderName(std::string_view archive, unsigned attempt);
