/*
 * Extracts each dropped archive into a fresh folder beside it by building an extract command line
 * and running the extract command on it. Each archive is opened once and closed before any folder
 * is made. makeDropFolder then tries numbered names until the platform makes one, and extraction
 * runs with -C set to that folder. Failures are told through the shared reporter, whose status
 * extractDropped returns.
 */
#include "kdat/dropped_archives.h"

#include "kdat/command_line.h"
#include "kdat/commands.h"
#include "kdat/opened_archive.h"
#include "kdat/window_run.h"
#include "platform/new_folder.h"

namespace {

// More folders of one archive's name than anyone keeps beside it.
constexpr unsigned kMostDropFolders = 1000;

void extractBeside(const std::string& archive, CommandStreams streams, Reporter& reporter) {
    {
        // Opened once first, so that a file that is no archive leaves no empty folder behind.
        OpenedArchive opened(archive);
        // The inner scope closes this handle before extraction opens the archive again.
        if (!openForCommand(opened, reporter)) return;
    }
    std::string reason;
    const std::optional<std::string> folder = makeDropFolder(archive, reason);
    if (!folder) {
        reporter.archiveError(archive, "cannot make a folder beside it: " + reason, ExitStatus::problem);
        return;
    }
    // Parsed as a typed command would be; nothing runs when it yields no invocation.
    const CommandLine commandLine = readCommandLine({"extract", "-C", *folder, archive}, streams, reporter);
    if (commandLine.invocation) extractArchives(*commandLine.invocation, EntryNames(), streams, reporter);
}

}  // namespace

std::optional<std::string> makeDropFolder(const std::string& archive, std::string& reason) {
    for (unsigned attempt = 1; attempt <= kMostDropFolders; ++attempt) {
        std::string folder = dropFolderName(archive, attempt);
        // Taken moves on to the next number. Failed stops at once, with makeNewFolder's words left
        // in `reason`.
        switch (platform::makeNewFolder(folder, reason)) {
        case platform::NewFolder::made: return folder;
        case platform::NewFolder::taken: break;
        case platform::NewFolder::failed: return std::nullopt;
        }
    }
    // Reached after all 1000 names are taken; the reason names the last one tried.
    reason = "every name up to \"" + dropFolderName(archive, kMostDropFolders) + "\" is taken";
    return std::nullopt;
}

ExitStatus extractDropped(const std::vector<std::string>& archives, CommandStreams streams, Reporter& reporter) {
    for (const std::string& archive : archives) extractBeside(archive, streams, reporter);
    return reporter.status();
}
