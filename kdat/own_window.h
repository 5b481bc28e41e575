// kdat.exe in a console window of its own (see platform/console_window.h),
// which closes, text and all, the moment the program ends: what it does
// there instead of what a command line asks, and the wait for a key that
// keeps its text on the screen until it has been read.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kdat/report.h"

// Runs a drop or shows how to use kdat, then waits for a key, and returns
// the exit status; none when the run is the command line's as it stands
// (always outside a window of its own). `arguments` as programArguments
// gives them.
std::optional<ExitStatus> runInOwnWindow(const std::vector<std::string>& arguments, CommandStreams streams,
                                         Reporter& reporter);

// Asks for a key on `streams.out` and waits for it on the console.
// Reached on Windows only: a POSIX host never gives kdat a window of its own.
void waitForKeyBeforeClosing(CommandStreams streams);
