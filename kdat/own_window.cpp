/*
 * Decides what kdat.exe does when it runs in a console window of its own, and keeps that window
 * open until a key is pressed. chooseWindowRun picks a run from the arguments, from whether the
 * console is kdat's own and from which arguments are regular files. Only the normal run returns
 * nothing, which leaves main to read the command line itself; each other run yields a status.
 */
#include "kdat/own_window.h"

#include <cstdio>
#include <string>
#include <vector>

#include "kdat/command_line.h"
#include "kdat/dropped_archives.h"
#include "kdat/window_run.h"
#include "platform/archive_location.h"
#include "platform/console_window.h"

namespace {

constexpr char kHowToUse[] =
    "kdat is a command-line program. To extract an archive, drop it on kdat.exe:\n"
    "it goes into a new folder beside the archive, named after it.\n"
    "\n"
    "For everything else, run kdat in a Command Prompt window (cmd), with double\n"
    "quotes around a path that has spaces, for example:\n"
    "  kdat list \"C:\\Games\\Korvelin\\data.dat\"\n"
    "  kdat extract -C \"C:\\My Mods\\data\" \"C:\\Games\\Korvelin\\data.dat\"\n"
    "  kdat --help\n"
    "README-Windows.txt, beside kdat.exe, tells more.\n";

// Always status 2, the usage error's status, since no command ran.
ExitStatus showHowToUse(CommandStreams streams) {
    std::fputs(kHowToUse, streams.out);
    return ExitStatus::unusable;
}

// The command line read here first, to see whether it is a usage error: a
// command it names is left to main, which reads it again (silently, as it
// read without an error) and runs it.
std::optional<ExitStatus> readInWindow(const std::vector<std::string>& arguments, CommandStreams streams,
                                       Reporter& reporter) {
    const CommandLine commandLine = readCommandLine(arguments, streams, reporter);
    // A command read without error gives no status, so main reads the command line again and runs
    // it.
    if (commandLine.invocation) return std::nullopt;
    // Only a usage error gets the help text, after its error line and a blank line; any other
    // status is returned without it.
    if (commandLine.exitStatus == ExitStatus::unusable) {
        std::fputc('\n', streams.out);
        showHowToUse(streams);
    }
    return commandLine.exitStatus;
}

}  // namespace

std::optional<ExitStatus> runInOwnWindow(const std::vector<std::string>& arguments, CommandStreams streams,
                                         Reporter& reporter) {
    const auto isFile = [](const std::string& path) { return platform::isRegularFile(path.c_str()); };
    std::optional<ExitStatus> status;
    switch (chooseWindowRun(arguments, platform::ownsConsoleWindow(), isFile)) {
    case WindowRun::normal: return std::nullopt;
    case WindowRun::drop: status = extractDropped(arguments, streams, reporter); break;
    case WindowRun::usageAndWait: status = showHowToUse(streams); break;
    case WindowRun::commandInWindow: status = readInWindow(arguments, streams, reporter); break;
    }
    // Every branch but normal has set a status, so each of those waits for a key; normal has
    // already returned without waiting.
    if (status) waitForKeyBeforeClosing(streams);
    return status;
}
